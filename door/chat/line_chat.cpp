// The line chat. Keys come from both keyboards through the key poll (which
// keeps serving the clock, the carrier and the other hot keys); each shown
// character is its own write to the door's output, so both screens follow
// the typing at once. The current screen line is kept to wrap its last word
// at 79 characters and to go to the capture file as it stood when finished.
// The capture prompts and messages are for the sysop's screen only.
#include "door/chat/line_chat.h"

#include <optional>
#include <string>
#include <string_view>

#include "door/bbsfiles/date_format.h"
#include "door/chat/chat_shared.h"
#include "door/chat/chat_state.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/key_reads.h"
#include "door/line/local_console.h"
#include "door/output/control_codes.h"
#include "door/output/door_output.h"
#include "door/platform/dos_files.h"

namespace door {

namespace {

constexpr uint8_t CtrlA = 1, Bel = 7, Bs = 8, Cr = 13, CtrlS = 19, Esc = 27;
constexpr size_t WrapLength = 79;
// The codes written before the sysop's and the caller's typing.
constexpr std::string_view SysopColour = "`a12:", CallerColour = "`a3:";

// The capture file: plain text, CR LF lines, appended to.
class Capture {
  public:
    bool IsOpen() const { return file_.IsOpen(); }

    // Opens the named file, appending or else creating it, with the sysop told which.
    void Open(const std::string& name) {
        if (file_.Open(name, Access::Write, Sharing::Compatibility) == 0) {
            if (int err = file_.SeekEnd()) RunTimeFailure(err, file_.FullPath());
            WriteLocalOnly("\xFE Appending to existing logfile.\r\n");
        } else if (file_.Create(name, Sharing::Compatibility) == 0) {
            WriteLocalOnly("\xFE Logfile created.\r\n");
        } else {
            WriteLocalOnly("\xFE Error creating file.\r\n");
            return;
        }
        WriteLine("");
        WriteLine("\xFE Logfile opened at " + TimeText(true, false) + " on " +
                  FormatDate(DateText(), 4));
        // The name as the screens show it: a capture file is plain text.
        WriteLine("\xFE Chatting with user: " + InertText(Session.ExitInfo.UserName.Str()));
        WriteLine(std::string(79, '\xC4'));
    }

    void WriteLine(const std::string& text) {
        if (!IsOpen()) return;
        std::string line = text + "\r\n";
        if (int err = file_.Write(line.data(), line.size())) RunTimeFailure(err, file_.FullPath());
    }

    // Closes it after the unfinished line.
    void Close(const std::string& unfinished) {
        WriteLine(unfinished);
        if (int err = file_.Close()) RunTimeFailure(err, file_.FullPath());
    }

  private:
    DosFile file_;
};

void StartLocalLine() {
    if (CursorColumn() != 1) WriteLocalOnly("\r\n");
}

void ToggleCapture(Capture& capture, const std::string& line) {
    StartLocalLine();
    if (capture.IsOpen()) {
        WriteLocalOnly("\xFE Logfile closed.\r\n");
        capture.Close(line);
        return;
    }
    WriteLocalOnly("\xFE Logfilename: ");
    std::string name = Trim(ConReadLine());
    if (name.empty()) {
        WriteLocalOnly("\xFE CANCELED\r\n");
        return;
    }
    capture.Open(name);
}

// The line has reached 79 characters: its last word (after a blank or a
// hyphen) moves to the next line, or, with no place to break it, the line
// simply ends.
void Wrap(std::string& line, Capture& capture) {
    std::optional<std::string> word = TakeLastWord(line, " -", DoorWrite);
    if (!word) {
        capture.WriteLine(line);
        line.clear();
        DoorWriteLine();
        return;
    }
    DoorWriteLine();
    capture.WriteLine(line);
    DoorWrite(*word);
    line = *word;
}

bool Shown(uint8_t key) {
    return (key >= 32 && key <= 126 && key != '`') || key >= 128;
}

}  // namespace

ChatResult LineChat() {
    DoorWriteLine();
    DoorWriteLine();
    DoorWriteLine(Session.ChatStartText.Str());
    WriteLocalOnly("\xFE Press ^A for capture, or ^S for splitscreen chat.\r\n");
    Chat.LastChatSide = true;
    DoorWrite(SysopColour);
    std::string line;
    Capture capture;

    ChatResult result = ChatResult::Ended;
    for (;;) {
        auto key = uint8_t(GetKey());
        if (Session.LastKeyLocal != Chat.LastChatSide) {
            DoorWrite(Session.LastKeyLocal ? SysopColour : CallerColour);
            Chat.LastChatSide = Session.LastKeyLocal;
        }
        if (key == 0) {
            // An extended key shows nothing; its code is what the end test sees.
            key = uint8_t(GetKey());
        } else if (key == CtrlA) {
            if (Session.LastKeyLocal) ToggleCapture(capture, line);
        } else if (key == Bel) {
            DoorWrite("\a");
        } else if (key == Bs) {
            if (!line.empty()) {
                DoorWrite("\b \b");
                line.pop_back();
            }
        } else if (key == Cr) {
            DoorWriteLine();
            capture.WriteLine(line);
            line.clear();
        } else if (Shown(key)) {
            char c = char(key);
            DoorWrite(std::string_view(&c, 1));
            line += c;
            if (line.size() == WrapLength) Wrap(line, capture);
        }
        if (!Session.LastKeyLocal) continue;
        if (key == Esc) break;
        if (key == CtrlS && CallerCanSplitScreen()) {
            result = ChatResult::Switch;
            break;
        }
    }

    if (capture.IsOpen()) {
        StartLocalLine();
        WriteLocalOnly("\xFE Logfile closed.\r\n");
        capture.Close(line);
    }
    DoorWriteLine();
    DoorWriteLine(Session.ChatEndText.Str());
    return result;
}

}  // namespace door
