// Key input through the public API (kiva/input.h): keys as ints, an
// extended key's NUL and scan code made one; the line input and the
// yes-or-no question of the output floor.
#include "kiva/input.h"

#include "door/core/pc_console.h"
#include "door/line/key_reads.h"
#include "door/output/line_input.h"

namespace kiva {

static_assert(KeyHome == Extended(door::scan::Home) && KeyUp == Extended(door::scan::Up) &&
              KeyPgUp == Extended(door::scan::PgUp) && KeyLeft == Extended(door::scan::Left) &&
              KeyRight == Extended(door::scan::Right) && KeyEnd == Extended(door::scan::End) &&
              KeyDown == Extended(door::scan::Down) && KeyPgDn == Extended(door::scan::PgDn) &&
              KeyIns == Extended(door::scan::Ins) && KeyDel == Extended(door::scan::Del));
static_assert(MaxLineLength == door::InputLineCapacity);

namespace {

// The next key, which waits in a buffer or is waited for. An extended key
// waits as NUL and its code together.
int TakeKey() {
    char c = door::GetKey();
    if (c != '\0') return static_cast<uint8_t>(c);
    return Extended(static_cast<uint8_t>(door::GetKey()));
}

}  // namespace

int GetKey() {
    return TakeKey();
}

int PollKey() {
    return door::KeyAvailable() ? TakeKey() : NoKey;
}

bool KeyWaiting() {
    return door::KeyAvailable();
}

void FlushKeys() {
    door::FlushKeys();
}

std::string ReadLine(size_t maxLength) {
    return door::DoorInputLine(maxLength, door::Rubout::BackspaceAndDel);
}

std::string EditLine(size_t maxLength, std::string_view defaultText, char mask) {
    return door::DoorEditLine(maxLength, defaultText, mask);
}

bool AskYesNo(std::string_view question, bool defaultYes) {
    return door::DoorAskYesNo(question, defaultYes);
}

}  // namespace kiva
