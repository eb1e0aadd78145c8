// Chat entry and the EMSI chat. StartChat saves the screen rows the door
// uses, the cursor and the caller's attribute, freezes the caller's clock,
// runs the chats in turn as the sysop switches between them, then puts the
// saved cells back and, for an ANSI or AVATAR caller or one whose terminal
// takes clear-screen codes, re-sends them with the screen snapshot. The EMSI chat asks the caller's
// terminal program into its own chat mode with the interactive EMSI sequences, then only passes the
// typed characters: the program shows both sides itself, the sysop sees two
// windows.
#include "door/chat/chat_entry.h"

#include <cstring>
#include <string>

#include "door/chat/chat_shared.h"
#include "door/chat/chat_state.h"
#include "door/chat/line_chat.h"
#include "door/chat/split_chat.h"
#include "door/console/status_line.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/line_signals.h"
#include "door/line/local_console.h"
#include "door/output/control_codes.h"
#include "door/output/door_output.h"
#include "door/output/remote_encoding.h"
#include "door/output/screen_snapshot.h"
#include "door/platform/environment.h"
#include "door/platform/ticks.h"
#include "door/sysop/run_external.h"

namespace door {

namespace {

constexpr uint8_t Bel = 7, Bs = 8, Cr = 13, CtrlS = 19, Esc = 27;

// Rows 1 to 23, character and attribute bytes.
constexpr size_t SavedBytes = (StatusRowTop - 1) * ScreenColumns * 2;

constexpr char EmsiStart[] = "**EMSI_CHTF5D4\r";
constexpr char EmsiEnd[] = "**EMSI_TCH3C60\r";
constexpr char EmsiAck[] = "**EMSI_ACKA490\r";
constexpr char EmsiNak[] = "**EMSI_NAKEEC3\r";
constexpr size_t EmsiWindow = 15;        // the longest answer
constexpr uint32_t EmsiWaitTicks = 182;  // about ten seconds
constexpr int EmsiTries = 3;

enum class ChatKind { None, Screen, Emsi };

ChatKind CallerChatKind() {
    if (CallerHasEmsiChat()) return ChatKind::Emsi;
    if (Session.AnsiMode || Session.AvatarMode) return ChatKind::Screen;
    return ChatKind::None;
}

// KivaChat names the terminals that start in the split-screen chat.
bool SplitScreenChosen(ChatKind kind) {
    std::string choice = UpCaseText(GetEnv("KivaChat"));
    if (choice.empty() || kind == ChatKind::None) return true;
    auto names = [&choice](const char* name) { return choice.find(name) != std::string::npos; };
    return (Session.AnsiMode && names("ANS")) || (Session.AvatarMode && names("AVT")) ||
           (kind == ChatKind::Emsi && names("EMSI"));
}

void RunChats(ChatKind kind, bool split) {
    for (;;) {
        ChatResult result;
        if (!split || kind == ChatKind::None)
            result = LineChat();
        else if (kind == ChatKind::Emsi)
            result = EmsiChat();
        else
            result = SplitChat();
        if (result == ChatResult::Ended) return;
        if (result == ChatResult::Switch) split = !split;
        if (result == ChatResult::NotTaken)
            kind = Session.AnsiMode || Session.AvatarMode ? ChatKind::Screen : ChatKind::None;
    }
}

// One side of the EMSI chat: the line typed so far and its row in the side's
// window (from 0), and the window's rows on the local screen.
struct EmsiSide {
    int FirstRow, LastRow;
    std::string Line;
    int Row = 0;
};

// The side's own echo: the sysop's typing goes to the caller's program and
// the local screen, the caller's only to the local screen (the program
// shows its own typing).
void Echo(bool local, std::string_view text) {
    if (local)
        DoorWrite(text);
    else
        ConWrite(text);
}

void EmsiKey(EmsiSide& side, bool local, uint8_t key) {
    if (key == Bel) {
        if (local) FossilSendByte(Bel);
    } else if (key == Bs) {
        if (side.Line.empty()) return;
        Echo(local, "\b");
        ConWrite(" \b");
        side.Line.pop_back();
    } else if (key == Cr) {
        Echo(local, "\r\n");
        side.Line.clear();
        side.Row = CursorRow() - 1;
    } else if (key >= 32 && key != '`') {
        if (side.Line.size() >= 79) {
            std::string carry = TakeLastWord(side.Line, " ", ConWrite).value_or("");
            ConWrite("\r\n");
            ConWrite(carry);
            side.Line = carry;
            side.Row = CursorRow() - 1;
        }
        char c = char(key);
        Echo(local, std::string_view(&c, 1));
        side.Line += c;
    }
}

}  // namespace

bool EmsiChatHandshake(bool start) {
    // The colon ends a backquote code still pending in the output.
    DoorWrite(":\b \b");
    bool send = true, done = false;
    int tries = 0;
    std::string received;
    uint32_t sentAt = 0;
    while (!done) {
        if (send) {
            DoorWrite(start ? EmsiStart : EmsiEnd);
            sentAt = BiosTicks();
            send = false;
        }
        if (FossilByteReady()) {
            char c = UpCaseChar(char(FossilReceiveByte()));
            if (received.size() < EmsiWindow) received += c;
            size_t star = received.find('*');
            received.erase(0, star == std::string::npos ? received.size() : star);
            if (received == EmsiAck) done = true;
        } else if (!FossilCarrier() || TerminateRequested()) {
            // No answer can come any more, or none is wanted: the key poll
            // ends the door.
            return false;
        } else {
            ReleaseTimeSlice();
        }
        uint32_t now = BiosTicks();
        if (now - sentAt > EmsiWaitTicks || now < sentAt || received == EmsiNak) {
            received.clear();
            if (++tries == EmsiTries)
                done = true;
            else
                send = true;
        }
    }
    return received == EmsiAck;
}

ChatResult EmsiChat() {
    if (!EmsiChatHandshake(true)) return ChatResult::NotTaken;
    EmsiSide sysop{2, 11, {}}, caller{13, 23, {}};
    int left = Session.WindowLeft, top = Session.WindowTop;
    int right = Session.WindowRight, bottom = Session.WindowBottom;

    DoorClrScr();
    Session.LocalAttr = 112;
    ConWrite(InertText(Session.ConfigRa.SysopName.Str()));
    ConClrEol();
    DoorGotoXY(1, 12);
    ConWrite(InertText(Session.ExitInfo.UserName.Str()));
    ConClrEol();
    Session.LocalAttr = 3;
    ConWindow(1, sysop.FirstRow, ScreenColumns, sysop.LastRow);

    uint8_t key;
    for (;;) {
        key = uint8_t(GetKey());
        bool local = Session.LastKeyLocal;
        EmsiSide& side = local ? sysop : caller;
        ConWindow(1, side.FirstRow, ScreenColumns, side.LastRow);
        ConGotoXY(int(side.Line.size()) + 1, side.Row + 1);
        if (key == 0)
            key = uint8_t(GetKey());  // an extended key shows nothing
        else
            EmsiKey(side, local, key);
        if (local && (key == CtrlS || key == Esc)) break;
    }

    ConWindow(left, top, right, bottom);
    ConClrScr();
    EmsiChatHandshake(false);
    DoorClrScr();
    return key == CtrlS ? ChatResult::Switch : ChatResult::Ended;
}

void StartChat() {
    bool shift = (ConShiftFlags() & 3) != 0;
    if (Chat.InChat) return;

    uint8_t saved[SavedBytes];
    std::memcpy(saved, Session.Screen, SavedBytes);
    int column = CursorColumn(), row = CursorRow();
    uint8_t remoteAttr = Session.RemoteAttr;

    Session.ExitInfo.WantChat = 0;
    ShowStatusPage(Session.ExitInfo.StatusLine + 10);
    ConNoSound();
    Session.HotKeysArmed = true;  // the other hot keys stay usable in the chat
    bool clockFrozen = Session.ClockFrozen;
    Session.ClockFrozen = true;  // the caller is not charged for the chat
    Chat.InChat = true;

    ChatKind kind = CallerChatKind();
    bool split = SplitScreenChosen(kind) && kind != ChatKind::None && !shift;
    if (!Session.ConfigRa.ExternalChat.Empty() && kind != ChatKind::Emsi && !shift)
        RunExternal(Session.ConfigRa.ExternalChat.Str());
    else
        RunChats(kind, split);

    std::memcpy(Session.Screen, saved, SavedBytes);
    ConGotoXY(column, row);
    Session.RemoteAttr = remoteAttr;
    Session.LocalAttr = remoteAttr;
    // A plain-text caller's terminal that takes no clear-screen code cannot
    // be redrawn (the screen is not cleared and a cursor move only goes back
    // along the line, so the snapshot would print every row over one line of
    // both screens): the caller's keeps the chat, as on paper, and the
    // sysop's shows the saved rows again. One that takes the code is cleared
    // and redrawn from the top, as the snapshot's moves only go forward.
    if (Session.AnsiMode || Session.AvatarMode) {
        SendScreenSnapshot();
    } else if (Session.ExitInfo.Attribute & AttrClearScreen) {
        SendScreenSnapshot();
        // Its colour codes act on neither side of a plain caller: the door
        // goes on in the attribute it had, not in the clear screen's.
        Session.RemoteAttr = remoteAttr;
        Session.LocalAttr = remoteAttr;
    }
    Chat.InChat = false;
    Session.ClockFrozen = clockFrozen;
}

}  // namespace door
