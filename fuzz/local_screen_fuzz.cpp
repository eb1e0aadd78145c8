// The local ANSI interpreter against a small model of a terminal written
// here on its own, over fuzzed bytes of text, cursor moves, private modes,
// intermediates, huge and many parameters, CAN and SUB and ESC in the
// middle of sequences. The model reads only what it is sure of (text,
// CR, LF, cursor moves, the cursor kept and taken back, and sequences that
// change nothing on the screen); as long as it can follow the bytes, the
// cursor and every cell it wrote must be the same on the local screen.
// From the first byte it cannot follow it stops, and the rest only has to
// keep the cursor on the screen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "door/core/session_record.h"
#include "door/line/local_console.h"
#include "door/output/local_interpreter.h"
#include "fuzz/fuzz_support.h"

namespace {

using door::Session;

[[noreturn]] void Fail(const char* what, int column, int row) {
    std::fprintf(stderr, "local screen: %s at column %d, row %d\n", what, column, row);
    std::abort();
}

// A terminal of 80 x 25 that wraps at once past column 80, as a PC screen.
class Model {
  public:
    bool Following() const { return following_; }
    bool InText() const { return stage_ == Stage::Text; }
    int Column() const { return column_; }
    int Row() const { return row_; }
    const std::vector<int>& Cells() const { return cells_; }  // -1: not written

    void Feed(uint8_t b) {
        if (!following_) return;
        if (b == 0x18 || b == 0x1A) {
            if (stage_ == Stage::Text) return Lose();  // shown as a glyph on a PC
            stage_ = Stage::Text;                      // the sequence is dropped
            return;
        }
        if (b == 0x1B) {
            stage_ = Stage::Esc;
            params_.clear();
            marker_ = false;
            intermediates_ = 0;
            return;
        }
        if (b == '\r') {
            column_ = 1;
            return;
        }
        if (b == '\n') {
            if (row_ == 25) return Lose();  // the screen would scroll
            ++row_;
            return;
        }
        if (b < 0x20 || b == 0x7F || (b >= 0x80 && stage_ != Stage::Text)) return Lose();
        switch (stage_) {
            case Stage::Text:
                return Draw(b);
            case Stage::Esc:
                if (b == '[') {
                    stage_ = Stage::Csi;
                } else if (b >= 0x20 && b <= 0x2F) {
                    stage_ = Stage::EscIntermediate;
                } else {
                    stage_ = Stage::Text;  // ESC and one byte: nothing on the screen,
                    if (b == '7') Save();  // but the cursor kept or taken back
                    if (b == '8') Restore();
                }
                return;
            case Stage::EscIntermediate:
                if (b >= 0x30) stage_ = Stage::Text;
                return;
            case Stage::Csi:
                return Csi(b);
        }
    }

  private:
    enum class Stage { Text, Esc, EscIntermediate, Csi };

    void Lose() { following_ = false; }

    void Draw(uint8_t b) {
        if (column_ == 80 && row_ == 25) return Lose();  // the screen would scroll
        cells_[size_t((row_ - 1) * 80 + column_ - 1)] = b;
        if (++column_ > 80) {
            column_ = 1;
            ++row_;
        }
    }

    void Csi(uint8_t b) {
        bool first = params_.empty() && !marker_ && intermediates_ == 0;
        if (first && (b == '?' || b == '>' || b == '<' || b == '=')) {
            marker_ = true;
            return;
        }
        if (b >= '0' && b <= '9' && intermediates_ == 0) {
            if (params_.empty()) params_.push_back(0);
            long long& p = params_.back();
            if (p < 1000000) p = p * 10 + (b - '0');
            return;
        }
        if (b == ';' && intermediates_ == 0) {
            if (params_.empty()) params_.push_back(0);
            params_.push_back(0);
            return;
        }
        if (b >= 0x20 && b <= 0x2F) {
            ++intermediates_;
            return;
        }
        if (b < 0x40 || b > 0x7E) return Lose();
        stage_ = Stage::Text;
        // With a marker or intermediates: modes and the like, nothing shown.
        if (marker_ || intermediates_ > 0) return;
        Act(b);
    }

    long long Param(size_t i) const { return i < params_.size() ? params_[i] : 0; }

    void Act(uint8_t final) {
        long long count = params_.empty() ? 1 : Param(0);
        switch (final) {
            case 'H':
            case 'f': {
                // A place off the screen leaves the cursor where it is.
                long long row = Param(0) == 0 ? 1 : Param(0);
                long long column = Param(1) == 0 ? 1 : Param(1);
                if (row <= 25 && column <= 80) row_ = int(row), column_ = int(column);
                return;
            }
            case 'A':
                if (count < row_) row_ -= int(count);
                return;
            case 'B':
                if (row_ + count <= 25) row_ += int(count);
                return;
            case 'C':
                column_ = int(column_ + count > 80 ? 80 : column_ + count);
                return;
            case 'D':
                if (count < column_) column_ -= int(count);
                return;
            case 's':
                return Save();
            case 'u':
                return Restore();
            case 'm':
            case 'h':
            case 'l':
                return;  // colours and modes
            default:
                return Lose();
        }
    }

    void Save() {
        savedColumn_ = column_;
        savedRow_ = row_;
    }
    // Nothing kept yet: the cursor stays.
    void Restore() {
        if (savedRow_ == 0) return;
        column_ = savedColumn_;
        row_ = savedRow_;
    }

    bool following_ = true;
    int savedColumn_ = 0, savedRow_ = 0;
    Stage stage_ = Stage::Text;
    int column_ = 1, row_ = 1;
    std::vector<long long> params_;
    bool marker_ = false;
    int intermediates_ = 0;
    std::vector<int> cells_ = std::vector<int>(80 * 25, -1);
};

// Pieces the fuzzer picks from, so that sequences of every kind come often.
const char* const Pieces[] = {"\x1B", "[",  ";",    "?",    ">",     "<",         "=",    " ",
                              "!",    "(",  "$",    "0",    "1",     "9",         "25",   "99999",
                              "h",    "l",  "m",    "H",    "f",     "A",         "B",    "C",
                              "D",    "q",  "p",    "B",    "\r",    "\n",        "\x18", "\x1A",
                              "X",    "yz", "\x7F", "\xC4", "\x1B[", "\x1B(",     ":",    "\x08",
                              "J",    "K",  "7",    "8",    "65536", "\x1B[?25h", "s",    "u"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    Session.ExitInfo.StatusLine = 10;  // no status line: all 25 rows are the window's
    Session.LocalAttr = Session.RemoteAttr = 7;
    door::ConWindow(1, 1, 80, 25);
    door::ConClrScr();

    Model model;
    while (input.remaining_bytes() > 0) {
        std::string piece;
        if (input.ConsumeBool()) {
            piece = Pieces[input.ConsumeIntegralInRange<size_t>(0, std::size(Pieces) - 1)];
        } else {
            piece = std::string(1, char(input.ConsumeIntegral<uint8_t>()));
        }
        for (char c : piece) {
            door::LocalPut(uint8_t(c));
            model.Feed(uint8_t(c));
            int column = door::CursorColumn(), row = door::CursorRow();
            if (column < 1 || column > 80 || row < 1 || row > 25)
                Fail("the cursor is off the screen", column, row);
            if (model.Following() && model.InText() &&
                (column != model.Column() || row != model.Row()))
                Fail("the cursor is not where the model has it", column, row);
        }
        if (!model.Following()) continue;
        for (int i = 0; i < 80 * 25; ++i) {
            int want = model.Cells()[size_t(i)];
            if (want >= 0 && door::ScreenCell(i % 80 + 1, i / 80 + 1)[0] != want)
                Fail("a cell is not the character the model wrote", i % 80 + 1, i / 80 + 1);
        }
    }
    return 0;
}
