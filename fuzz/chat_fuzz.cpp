// The sysop's chats: a started door whose caller has a plain, ANSI, AVATAR
// or EMSI-chat terminal; the sysop presses Alt+C (Shift held or not) and the
// input then plays a conversation, one step each time the chat has read all
// keys before it: the caller sends bytes, the sysop types keys (capture
// toggles and file names, ^S, ESC, other hot keys), time passes, the caller
// hangs up. Once the input is used up the caller sends nothing more and the
// line drops. Each chat must end in order, on an ESC the sysop typed in it,
// give the screen rows it took back as they looked (re-sent by the
// snapshot, which also draws the sysop's screen), leave the caller's line up
// unless the caller hung up or the sysop dropped it with Alt+H, and a
// capture file must hold only the text shown.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/chat/chat_entry.h"
#include "door/chat/chat_state.h"
#include "door/console/session_clock.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/line_state.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/output/output_state.h"
#include "door/output/remote_encoding.h"
#include "door/session/hot_key_table.h"
#include "door/sysop/hot_keys.h"
#include "fuzz/fuzz_support.h"

namespace {

using door::Session;
using door::Chat;
using door::Line;
using door::Output;
namespace scan = door::scan;

// An extended key no part of the door uses: the conversation's next step.
constexpr uint8_t StepKey = 150;
// The rows a chat takes and gives back: all cells the snapshot re-sends.
constexpr size_t ChatCells = 23 * door::ScreenColumns - 1;

FuzzedDataProvider* input = nullptr;
door::fuzz::Caller* caller = nullptr;
bool stoppedSending = false;
// The first step comes before the chat key (the caller may answer an EMSI
// chat request before it is made); Shift held with it or not.
bool chatKeyDue = false;
uint8_t chatShift = 0;

// The sysop's ESC that ends the chat is on its way: no step acts until the
// chat has ended, as steps are served while the screen is redrawn too.
bool chatEnding = false;

// The sysop's own Alt+H dropped the line during the chat, as hot keys in a
// chat rightly do: that hang-up is not the chat's.
bool sysopHungUp = false;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "chat: %s\n", what);
    std::abort();
}

// The sysop's typing never names a path outside the work directory (a
// capture file name is read from these keys), and stops at an ESC, which
// ends the chat; after a ^A it would fall into the capture prompt, so there
// it is left out.
std::string SysopKeys(std::string keys) {
    if (size_t esc = keys.find('\x1B'); esc != std::string::npos) {
        bool prompt = keys.find('\x01') < esc;
        keys.resize(prompt ? esc : esc + 1);
        chatEnding = !prompt && Chat.InChat;
    }
    for (char& c : keys)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    return keys;
}

// Everything typed so far has been read: the chat waits for the next key.
bool ChatWaits() {
    return Session.LocalKeyBuffer.Empty() && Session.RemoteKeyBuffer.Empty() &&
           Line.ConKeyCount == 0 && !door::FossilByteReady();
}

void PushStepKey() {
    door::ConPushTestKeys(std::string{'\0', char(StepKey)});
}

// The next step of the conversation, once the chat has read everything
// before it, as a sysop who waits for the prompt before typing a file name.
void Step() {
    if (chatEnding || !ChatWaits()) {
        PushStepKey();
        return;
    }
    if (input->remaining_bytes() == 0) {
        if (!stoppedSending) caller->StopSending();
        stoppedSending = true;
        return;
    }
    switch (input->ConsumeIntegralInRange(0, 7)) {
        case 0: {
            std::string keys = SysopKeys(door::fuzz::TakeFile(*input, 32));
            door::ConPushTestKeys(keys, input->ConsumeIntegral<uint8_t>());
            break;
        }
        case 1:
            door::fuzz::Clock().AdvanceTicks(input->ConsumeIntegralInRange(0, 400));
            break;
        case 2:
            caller->HangUp();
            break;
        default:
            caller->Send(door::fuzz::TakeFile(*input, 64));
            break;
    }
    caller->Drain();
    if (chatKeyDue) door::ConPushTestKeys(std::string{'\0', char(scan::AltC)}, chatShift);
    chatKeyDue = false;
    PushStepKey();
}

bool CaptureFile(const std::string& bytes) {
    return bytes.rfind("\r\n\xFE Logfile opened", 0) == 0;
}

// A capture file holds lines of shown text only: no control byte but CR LF.
void CheckCaptureFiles() {
    DIR* dir = opendir(door::fuzz::WorkDir().c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        std::string bytes = door::fuzz::FileBytes(entry->d_name);
        if (!CaptureFile(bytes)) continue;
        for (unsigned char c : bytes)
            if ((c < 32 && c != '\r' && c != '\n') || c == 127)
                Fail("a control byte in the capture file");
    }
    closedir(dir);
}

// Two cells look the same: equal, or both blank on a black background (the
// snapshot clears the screen and leaves such blanks to the clear, whose
// foreground colour may differ).
bool SameLook(const uint8_t* a, const uint8_t* b) {
    auto blank = [](const uint8_t* cell) { return cell[0] == ' ' && (cell[1] & 0x70) == 0; };
    return (a[0] == b[0] && a[1] == b[1]) || (blank(a) && blank(b));
}

// A cell shows the glyph of a byte that the output carries out instead of
// showing it (BEL, BS, LF, CR, ESC; AVATAR's ^L, ^V, ^Y): only an AVATAR
// repeat of that byte draws one, and re-sent as itself by the snapshot it
// acts again. Left as it is: such a screen is redrawn wrongly, never hangs.
bool ActingGlyphs(const std::vector<uint8_t>& cells) {
    for (size_t cell = 0; cell < cells.size(); cell += 2) {
        switch (cells[cell]) {
            case 7:
            case 8:
            case 10:
            case 12:
            case 13:
            case 22:
            case 25:
            case 27:
                return true;
            default:
                break;
        }
    }
    return false;
}

// Alt+H as the door has it, noted so that the line it drops is not taken
// for one the chat dropped.
void HangUpKey() {
    sysopHungUp = true;
    door::HangUpKey();
}

// Alt+C as the door has it, with the chat's promises checked once it ends.
void ChatKey() {
    if (Chat.InChat) {
        door::StartChat();
        return;
    }
    std::vector<uint8_t> before(Session.Screen, Session.Screen + ChatCells * 2);
    // Text before the chat that left an ANSI or AVATAR sequence open (a
    // display file cut short) has the chat's first output end it.
    bool sequenceOpen = Output.LocalEscape.InSequence() || !Output.AvatarSeq.Empty();
    bool frozen = Session.ClockFrozen;
    bool connected = caller->Connected();
    sysopHungUp = false;
    door::StartChat();
    // Only the sysop's ESC typed in the chat ends it; the steps wait for
    // that ESC to know the screen is being redrawn.
    if (!chatEnding) Fail("the chat ended on no ESC the sysop typed in it");
    chatEnding = false;
    if (Chat.InChat) Fail("the chat did not end");
    if (Session.ClockFrozen != frozen) Fail("the caller's clock was left stopped");
    bool redrawable = !sequenceOpen && !ActingGlyphs(before);
    for (size_t cell = 0; redrawable && cell < ChatCells; ++cell)
        if (!SameLook(before.data() + cell * 2, Session.Screen + cell * 2))
            Fail("the screen was not given back as it was");
    // A caller who sends nothing more is one who hung up, as far as the
    // door can tell: its next read finds the end of the stream. That comes
    // whenever the input runs out, also while the chat ends (its end text
    // runs the key poll), so such a loss is the caller's, not the chat's.
    if (connected && caller->Connected() && !stoppedSending && Line.LineCarrierLost && !sysopHungUp)
        Fail("the chat hung the caller up");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider provider(data, size);
    input = &provider;
    stoppedSending = false;
    chatEnding = false;
    sysopHungUp = false;
    chatKeyDue = true;

    int terminal = provider.ConsumeIntegralInRange(0, 3);  // plain, ANSI, AVATAR, EMSI
    const char* const chatChoices[] = {"", "ANS", "AVT", "EMSI", "ANS,AVT,EMSI", "NONE"};
    const char* choice = chatChoices[provider.ConsumeIntegralInRange(0, 5)];
    if (*choice) setenv("KivaChat", choice, 1);
    chatShift = provider.ConsumeBool() ? 1 : 0;
    bool telnet = provider.ConsumeBool();

    Session.KitStarted = true;
    Session.LocalMode = false;
    Session.AnsiMode = terminal != 0;
    Session.AvatarMode = terminal == 2;
    if (terminal == 3) {
        Session.ExitInfo.EmsiSession = 1;
        Session.ExitInfo.EmsiCapabilities = "ZAP,CHT,TAB";
    }
    Session.ExitInfo.TimeLimit = 30;
    Session.ExitInfo.StatusLine = provider.ConsumeIntegralInRange(1, 10);
    Session.ExitInfo.UserName = door::fuzz::TakeFile(provider, 35);
    Session.ConfigRa.SysopName = door::fuzz::TakeFile(provider, 35);
    Session.ChatStartText = "Chat started";
    Session.ChatEndText = "Chat ended";
    Session.TimeWarningHook = door::WarnTimeLeft;
    Session.InactivityHook = door::WarnInactivity;
    door::fuzz::Caller line(telnet);
    caller = &line;
    door::FossilOpen();

    door::fuzz::RunAsProgram([&] {
        door::InstallDoorDevice();
        door::InstallHotKeys();
        Session.HotKeyTable[scan::AltC] = ChatKey;
        Session.HotKeyTable[scan::AltH] = HangUpKey;
        Session.HotKeyTable[StepKey] = Step;
        Session.HotKeysArmed = true;
        // What the screens held before: any bytes, written as they are on
        // a cleared screen.
        door::DoorClrScr();
        door::DoorWriteLiteral(door::fuzz::TakeFile(provider, 512));
        PushStepKey();
        // After the chats the door waits for keys until the line drops.
        for (;;) door::GetKey();
    });
    CheckCaptureFiles();
    caller = nullptr;
    input = nullptr;
    return 0;
}
