// Door start-up: StartDoor, the sequence the main flow calls once before it
// writes anything to the caller, and the filling of the door's hooks (which
// host started the door is drop_file_choice.cpp's to tell). After it the
// door's output reaches both screens and the clock, status line and hot keys
// are live.
#include "door/session/start_up.h"

#include <csignal>
#include <string>

#include "door/bbsfiles/config_files.h"
#include "door/bbsfiles/language_texts.h"
#include "door/bbsfiles/log_records.h"
#include "door/console/key_input.h"
#include "door/console/session_clock.h"
#include "door/console/status_line.h"
#include "door/core/hooks.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/charset_choice.h"
#include "door/line/fossil.h"
#include "door/line/line_signals.h"
#include "door/line/local_console.h"
#include "door/line/monitor_socket.h"
#include "door/output/door_output.h"
#include "door/output/remote_encoding.h"
#include "door/platform/environment.h"
#include "door/platform/ticks.h"
#include "door/session/drop_file_choice.h"
#include "door/session/hot_key_table.h"
#include "door/session/start_up_state.h"

namespace door {

namespace {

constexpr std::string_view HeadlessLocalText =
    "Local session without a local screen: no one can type into it.";

}  // namespace

void ShowSysopNote(std::string_view line) {
    bool localOnly = Session.ConLocalOnly;
    ConSetLocalOnly(true);
    ConWriteLine(line);
    ConSetLocalOnly(localOnly);
    // The log is known once start-up has taken the host's set-up; a
    // program's own check before start-up finds it as start-up will.
    if (FindLogBeforeStart()) WriteLog(line);
}

// The door's output shows what the floors below have to say; the log and
// the key poll stand above the readers and the line that use them.
void InstallDoorHooks() {
    Hooks.Show = DoorWrite;
    // The pause lets the sysop read a warning; with no screen watched there
    // is no one to read it, and the caller would only wait.
    Hooks.PauseToRead = [] {
        if (ConScreenWatched()) PlainDelay(1000);
    };
    Hooks.Log = WriteLog;
    Hooks.SysopNote = ShowSysopNote;
    Hooks.PollKeys = PollKeys;
    Hooks.HotKeys = BuiltInHotKeys;
}

void StartDoor() {
    // A door started already keeps its caller, the BBS's files as read and
    // its hooks: nothing of them is read or wiped again.
    if (Session.KitStarted) return;
    // Ctrl-C (Ctrl-Break) on the sysop's terminal must not stop the door
    // without handing the caller back; SIGTERM and SIGHUP end it in order,
    // in a local session as on a line.
    std::signal(SIGINT, SIG_IGN);
    InstallLineSignals();
    InstallDoorHooks();
    Session.ConfigLoaded = false;
    Session.ExitInfoRead = false;
    Session.ProgramDir = ProgramDirectory();
    Session.ExitInfo = ExitInfoImage{};
    Session.ConfigRa = ConfigRaImage{};
    DetectHost();

    // A host without CONFIG.RA keeps these.
    Session.ConfigRa.LogFileName = Session.ProgramDir.Str() + "KIVA.LOG";
    Session.ConfigRa.StatusBack = 7;
    Session.ConfigRa.StatusAlertFore = 7;
    if (!Session.NoRaHost) {
        LoadBbsConfig();
        StartUp.LogKnown = true;
        if (!Session.ConfigLoaded) ShowSysopNote(ConfigRaNote());
    }

    // The caller has ANSI until the drop files say otherwise.
    Session.AnsiMode = true;
    InstallHotKeys();
    Session.HotKeysArmed = true;
    Session.ClockFrozen = false;

    // Asked to end while starting: the door has not taken the caller yet,
    // so it ends before anything of theirs is read or written.
    if (HangupSignalled() || TerminateRequested()) Halt(0);
    Session.KitStarted = true;

    Session.LocalAttr = 7;
    Session.RemoteAttr = 7;
    ConClrScr();
    ReadDropFiles();
    LoadLanguage();
    Session.ChatStartText = GetLanguageText(69);
    Session.ChatEndText = GetLanguageText(71);
    // A line the drop file names may give a remote caller no speed.
    Session.LocalMode = Session.ExitInfo.Baud == 0 && Session.DropFileLine.Empty();
    if (!Session.LocalMode && !Session.ExitInfo.UserName.Empty()) {
        // In 16 bits: ComPort 0 asks for port 65535, never the no-port 255.
        FossilSetPort(static_cast<uint16_t>(Session.ComPort - 1));
        FossilOpen();
    }
    ConLineKnown();
    MonitorOpen();
    // A local session that no sysop's keyboard or monitor reaches cannot be
    // typed into, and would only wait for its inactivity time-out: it ends
    // at once, saying so where the sysop (standard error) and the BBS's
    // log will see it.
    if (Session.LocalMode && !ConSysopCanType()) {
        ConWriteLine("\xFE " + std::string(HeadlessLocalText));
        WriteLog(HeadlessLocalText);
        Halt(0);
    }
    // A caller whose line did not open, or a local session no one can type
    // into, never got here.
    Session.CallerReached = true;
    ChooseCallerCharset();
    InstallDoorDevice();
    ShowStatusPage(11);
    Session.TimeWarningHook = WarnTimeLeft;
    Session.InactivityHook = WarnInactivity;
    // Every file open states its own access and sharing, so there is no
    // file-open mode to put back here.
    WriteUserDoes("Using a door created with KIVA v3.00");
    DoorClrScr();
}

}  // namespace door
