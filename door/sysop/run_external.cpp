// The shell: runs another program (an external chat, say) for the caller.
// The BBS's drop file shows the caller as the door has them while the other
// program runs, and what that program changed in it comes back afterwards.
// Called by the chat entry; the program runs directly, never through a shell.
#include "door/sysop/run_external.h"

#include <fcntl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/bbsfiles/drop_files.h"
#include "door/console/session_clock.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/local_console.h"
#include "door/platform/dos_files.h"
#include "door/platform/environment.h"
#include "door/platform/run_program.h"

namespace door {

namespace {

constexpr size_t ReplacementLimit = 40;
constexpr size_t CommandLimit = 255;

std::string LastName(const std::string& name) {
    size_t blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(blank + 1);
}

// A code of a command template ("*B") and the text it stands for.
struct Code {
    char Letter;
    std::string (*Text)();
};

constexpr Code Codes[] = {
    {'B', [] { return IntToText(Session.ExitInfo.Baud); }},
    {'C', [] { return GetEnv("COMSPEC"); }},
    {'F', [] { return FirstName(Session.ExitInfo.UserName); }},
    {'L', [] { return LastName(Session.ExitInfo.UserName); }},
    {'G', [] { return std::string(Session.AnsiMode ? "1" : "0"); }},
    {'M', [] { return std::string(); }},
    {'N', [] { return IntToText(Session.Node); }},
    {'P', [] { return IntToText(Session.ComPort); }},
    {'R', [] { return IntToText(Session.ExitInfo.UserRecord); }},
    {'T', [] { return IntToText(Session.ExitInfo.TimeLimit); }},
};

// The text a code stands for; false when the letter is no code.
bool CodeReplacement(char letter, std::string& text) {
    for (const Code& code : Codes) {
        if (code.Letter != UpCaseChar(letter)) continue;
        text = code.Text().substr(0, ReplacementLimit);
        return true;
    }
    return false;
}

// The child gets the caller's line as a plain blocking descriptor, as any
// program expects; the door's own way of reading it comes back afterwards.
class LineLentToChild {
  public:
    LineLentToChild() : fd_(FossilLineFd()) {
        if (fd_ >= 0) flags_ = fcntl(fd_, F_GETFL);
        if (flags_ >= 0 && (flags_ & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags_ & ~O_NONBLOCK);
    }
    ~LineLentToChild() {
        if (flags_ >= 0) fcntl(fd_, F_SETFL, flags_);
    }
    LineLentToChild(const LineLentToChild&) = delete;
    LineLentToChild& operator=(const LineLentToChild&) = delete;

  private:
    int fd_;
    int flags_ = -1;
};

// The child gets the sysop's terminal in the modes the door found it in,
// not the view's; afterwards the view takes it back and draws the whole
// screen, since the child may have drawn anything on it.
class TerminalLentToChild {
  public:
    TerminalLentToChild() { ConLendTerminal(); }
    ~TerminalLentToChild() { ConTakeTerminalBack(); }
    TerminalLentToChild(const TerminalLentToChild&) = delete;
    TerminalLentToChild& operator=(const TerminalLentToChild&) = delete;
};

void RunAndWait(const std::vector<std::string>& words) {
    if (words.empty()) return;
    // Everything the door has sent reaches the caller before the other
    // program talks on the line, and the sysop's view is up to date.
    std::fflush(nullptr);
    if (FossilCarrier()) FossilWaitDrained();
    ConRefresh();
    LineLentToChild lent;
    TerminalLentToChild terminal;
    // Whether it ran, and how it ended, is not the door's concern.
    (void)RunProgramAndWait(words[0], std::vector<std::string>(words.begin() + 1, words.end()));
}

}  // namespace

std::string ExpandCommandTemplate(std::string_view commandTemplate) {
    std::string command(commandTemplate.substr(0, CommandLimit));
    // A replacement is not scanned again; a "*" in last place stays.
    for (size_t i = 0; i + 1 < command.size(); ++i) {
        std::string text;
        if (command[i] != '*' || !CodeReplacement(command[i + 1], text)) continue;
        command.replace(i, 2, text);
        if (command.size() > CommandLimit) command.resize(CommandLimit);
        i += text.size();
        --i;  // the loop's step moves past the replacement
    }
    return command;
}

std::vector<std::string> ExpandCommandWords(std::string_view commandTemplate) {
    std::vector<std::string> words;
    for (const std::string& word :
         SplitArguments(std::string(commandTemplate.substr(0, CommandLimit)))) {
        std::string expanded = ExpandCommandTemplate(word);
        if (!expanded.empty()) words.push_back(expanded);
    }
    return words;
}

void RunExternal(std::string_view commandTemplate) {
    // The template is split into program and arguments before its codes are
    // filled in, so that a caller's name with blanks in it stays one
    // argument and can never add arguments of its own.
    std::vector<std::string> command = ExpandCommandWords(commandTemplate);
    bool wasFrozen = Session.ClockFrozen;
    Session.ClockFrozen = true;
    WriteExitInfo();
    std::string directory = DosCurrentDirectory();
    RunAndWait(command);
    // Take the reading while still frozen, so that the time spent in the
    // other program is never charged to the caller.
    AccountTicks();
    Session.IdleTicks = 0;
    Session.IdleTicksReported = 0;
    if (int error = DosChangeDirectory(directory)) RunTimeFailure(error, DosFullPath(directory));
    // The caller comes back in EXITINFO.BBS only where it came from there.
    if (Session.ExitInfoRead) ReadExitInfo();
    Session.ClockFrozen = wasFrozen;
}

}  // namespace door
