// What the output floor alone keeps between calls: the door text device and
// its buffer, the AVATAR filter, the local ANSI interpreter and the
// control-code expander, each where the last byte left it. One instance,
// Output; ResetSession puts it back to its start value.
#pragma once

#include <cstdint>

#include "door/core/short_text.h"
#include "door/line/escape_tokenizer.h"

namespace door {

struct OutputState {
    // The door text device: installed on the door's standard output, and its
    // 128-byte buffer with the count of bytes waiting in it.
    bool DoorDeviceActive = false;
    uint8_t OutputBuffer[128]{};
    uint8_t OutputCount = 0;
    // The AVATAR command being collected, insert mode, and how many ^V^Y
    // patterns are being written out right now.
    ShortText<255> AvatarSeq{};
    bool AvatarInsertMode = false;
    uint8_t AvatarRepeatDepth = 0;
    // The local ANSI interpreter: its reader of escape sequences, where the
    // last byte left it, and the cursor ESC [ s or ESC 7 saved.
    EscapeTokenizer LocalEscape;
    uint8_t SavedCursorX = 0, SavedCursorY = 0;
    // The control-code expander: the backquote code collected so far, the
    // ^K and ^F that want their next character, and the collectors after
    // ^K[ (a hex attribute) and ^K] (a language-text number), each holding
    // its marker "x" and what it has taken so far.
    ShortText<10> PendingCode{};
    bool AfterCtrlK = false;
    bool AfterCtrlF = false;
    ShortText<3> ColourDigits{};
    ShortText<4> TextNumberDigits{};
    // The bytes in OutputBuffer are a literal write: they bypass the expander.
    bool OutputLiteral = false;
};

extern OutputState Output;

}  // namespace door
