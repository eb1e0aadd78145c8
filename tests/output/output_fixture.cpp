// The door session for output tests.
#include "output/output_fixture.h"

#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/output/local_interpreter.h"

namespace door::test {

// Puts the session in a known state: a connected caller, at most one terminal mode, attribute 7
// and a cleared window. Put then drives the local interpreter alone, and Fill prepares screen
// cells.
void OutputTest::Start(Terminal terminal, bool statusLine) {
    while (ConKeyPressed()) ConReadKey();  // no sysop keys left from an earlier test
    ConnectCaller();
    Session.KitStarted = true;
    Session.AnsiMode = terminal == Terminal::Ansi;
    Session.AvatarMode = terminal == Terminal::Avatar;
    Session.ExitInfo.TimeLimit = 60;
    Session.ExitInfo.StatusLine = statusLine ? 1 : 10;
    Session.LocalAttr = 7;
    Session.RemoteAttr = 7;
    // With a status line the window ends at row 23, which keeps rows 24 and 25 out of the clear
    // below.
    ConWindow(1, 1, 80, statusLine ? 23 : 25);
    ConClrScr();
    InstallDoorDevice();
}

std::string OutputTest::ReadCaller() {
    FossilStatus();
    return DoorTest::ReadCaller();
}

void OutputTest::Put(std::string_view bytes) {
    for (char c : bytes) LocalPut(uint8_t(c));
}

void OutputTest::Fill(int row, std::string_view text, int column) {
    // Writes only the character byte of each cell, so attributes and cursor stay unchanged.
    for (size_t i = 0; i < text.size(); ++i) ScreenCell(column + int(i), row)[0] = uint8_t(text[i]);
}

}  // namespace door::test
