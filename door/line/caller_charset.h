// The caller's character set. Text inside the door is code page 437; a
// caller whose terminal speaks UTF-8 gets each text byte as its Unicode
// glyph and has typed UTF-8 turned back into code page 437 bytes. The port
// (fossil.cpp) calls the two converters; start-up chooses the set once
// (charset_choice.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/line/line_state.h"

namespace door {

enum CallerCharset : uint8_t { CharsetCp437 = 0, CharsetUtf8 = 1 };

// Appends the line's bytes for the door's bytes: text bytes 0x80-0xFF
// become their glyphs in UTF-8; ASCII, control bytes and the bytes of
// escape sequences stay as they are. No sequence holds a byte above ASCII
// (such a byte ends one as text), so every such byte is a glyph.
void EncodeUtf8ForLine(const uint8_t* bytes, size_t n, std::string& out);

// The decoder of typed UTF-8, kept between reads so that a character split
// by the line arrives whole.
using Utf8InputState = LineState::Utf8Input;

// How the caller's terminal is kept in step with a PC screen when it wraps
// late: its cursor's column as the door's output moves it.
using LineWrapState = LineState::WrapState;

// Appends the door's bytes for a terminal that wraps late (the cursor stays
// in column 80 after a character is written there, until the next one):
// each character that lands in column 80 is followed by CR LF, the move a
// PC screen makes by itself, so that what follows (a cursor move, a line
// end) acts as on the PC screen. The column is followed through the
// controls and ANSI sequences that move the cursor.
void EncodeLateWrapForLine(const uint8_t* bytes, size_t n, LineWrapState& state, std::string& out);

// Appends the line's bytes for the door's bytes in the caller's terminal's
// form: the late wrap's moves, then UTF-8, each when the caller has it.
void EncodeForCallersTerminal(const uint8_t* bytes, size_t n, std::string& out);

// One byte of typed UTF-8 for the strict decoder that both key streams use:
// overlong forms, surrogates and code points past U+10FFFF are refused.
enum class Utf8Step : uint8_t {
    More,       // a character begun or going on
    Character,  // one complete: its code point (an ASCII byte is one by itself)
    Broken,     // the byte does not go on the character begun: read it afresh
    Invalid,    // the byte begins no character
};
Utf8Step FeedUtf8(Utf8InputState& state, uint8_t b, char32_t& codePoint);

// Appends one code page 437 byte per character typed: its byte, or "?" for
// a character code page 437 has not (or only as the glyph of a control
// code) and for each broken or invalid sequence. A byte that breaks a sequence is read afresh, so a
// CR right after a cut sequence stays a CR. Never more than n + 1 bytes.
void DecodeUtf8Input(Utf8InputState& state, const uint8_t* bytes, size_t n, std::string& out);

// The answer to a cursor-position request (ESC [ row ; column R), read one
// byte at a time. A byte that does not fit starts the search afresh; the
// numbers are capped, so no answer can overflow or grow without end.
struct CursorReport {
    uint8_t Stage = 0;  // 0 looking for ESC, 1 for "[", 2 row, 3 column, 4 done
    uint16_t Row = 0, Column = 0;
    bool Feed(uint8_t b);  // true once a whole answer has arrived
    // The bytes of an answer begun and not done, as they came: keys that
    // only looked like one go back to the program as typed.
    std::string Begun() const;

  private:
    bool Step(uint8_t b);
    EscapeTokenizer escape_;
    std::string raw_;  // the bytes since the ESC, at most RawLimit
};

// Takes out of a piece of the caller's input the whole answers to position
// requests that the door's probe gave up waiting for (as many as are still
// due), so that a terminal on a slow line answering late types no keys. An
// answer may come in pieces, a read each: the start of one that a piece
// ends in is held back from it and looked at again with the next piece
// (an empty piece when nothing came); it is handed back as keys when its
// rest does not follow within half a second. Ten seconds after the probe
// gave up no answer is due any more.
void DropLateProbeAnswer(std::string& data);

// The name of the set in use, for the sysop's status line.
const char* CallerCharsetName();

}  // namespace door
