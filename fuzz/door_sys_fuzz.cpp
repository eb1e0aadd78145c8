// DOOR.SYS: any bytes as the file DOORSYS names, or as a file of no telling
// name that -D names (so its kind is told by its lines), or no file at all,
// read as start-up reads it and shown on every status page. A bad file
// ends in order. In line mode the input's lines are the file's (with a tail
// of filler lines, so that the file may run past the reader's first 4 KB), and the door is run twice as the program, with
// a caller on the line and its exit handler (the log, the history), the
// second time with the password (line 14) masked: what the door keeps of
// the caller, what its screen shows, what it sends on the line and every
// file it leaves must not differ by a byte.
#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door/console/status_line.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/session/drop_file_choice.h"
#include "fuzz/fuzz_support.h"

namespace {

using door::Session;

constexpr size_t PasswordLine = 14;
constexpr size_t MostLines = 60;

// What the door keeps of the caller and shows of them.
std::string KeptState() {
    std::string state;
    auto add = [&state](const void* bytes, size_t size) {
        state.append(static_cast<const char*>(bytes), size);
    };
    add(&Session.ExitInfo, sizeof Session.ExitInfo);
    add(&Session.ConfigRa, sizeof Session.ConfigRa);
    add(Session.Screen, sizeof Session.Screen);
    add(&Session.DropFileLine, sizeof Session.DropFileLine);
    add(&Session.CallTimeOn, sizeof Session.CallTimeOn);
    add(&Session.Node, sizeof Session.Node);
    add(&Session.ComPort, sizeof Session.ComPort);
    add(&Session.AnsiMode, sizeof Session.AnsiMode);
    add(&Session.CallerTaken, sizeof Session.CallerTaken);
    return state;
}

// Every file the door left in the work directory but the drop file, by name.
std::string WorkFiles(const std::string& dropFile) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(door::fuzz::WorkDir().c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.' && entry->d_name != dropFile) names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::string files;
    for (const std::string& name : names) files += name + '\0' + door::fuzz::FileBytes(name) + '\0';
    return files;
}

// The door's start-up steps with the file: which host, its drop files,
// every status page.
void StartUpSteps() {
    door::DetectHost();
    door::ReadDropFiles();
    door::Session.KitStarted = true;
    for (int page = 11; page <= 20; ++page) door::ShowStatusPage(page);
}

void NameTheFile(bool dashD) {
    if (dashD)
        door::NameDropFile("node.drop");
    else
        setenv("DOORSYS", "door.sys", 1);
}

// Reads the file as start-up does (none when missing); the state the door kept.
std::string ReadAsStartUp(const std::string& file, bool dashD, bool kivaLine, bool missing) {
    if (!missing) door::fuzz::PutFile(dashD ? "node.drop" : "DOOR.SYS", file);
    door::ResetSession();
    door::fuzz::Clock() = door::TestClock{};
    door::fuzz::Clock().SetTicks(1000);
    NameTheFile(dashD);
    if (kivaLine) setenv("KivaLine", "fd:99", 1);
    door::fuzz::RunAsProgram(StartUpSteps, false);
    return KeptState();
}

// Runs the door on the file as the program, from a fresh start, with a
// caller on the line (named by KivaLine or not) and the exit handler: what
// it kept, sent and wrote.
struct Traces {
    std::string Kept, Sent, Files;
};
Traces RunWithCaller(const std::string& file, bool dashD, bool kivaLine) {
    auto scope = door::fuzz::BeginInput();
    std::string name = dashD ? "node.drop" : "DOOR.SYS";
    door::fuzz::PutFile(name, file);
    NameTheFile(dashD);
    door::fuzz::Caller caller(false);
    door::FossilOpen();
    if (!kivaLine) unsetenv("KivaLine");
    door::fuzz::RunAsProgram(StartUpSteps, true);
    return {KeptState(), caller.Received(), WorkFiles(name)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    bool lineMode = input.ConsumeBool();
    bool dashD = input.ConsumeBool();
    bool kivaLine = input.ConsumeBool();
    bool lfOnly = input.ConsumeBool();
    bool missing = input.ConsumeBool();
    size_t tailLines = input.ConsumeIntegralInRange<size_t>(0, 80);
    std::string bytes = input.ConsumeRemainingBytesAsString();
    if (!lineMode) {
        ReadAsStartUp(bytes, dashD, kivaLine, missing);
        return 0;
    }

    // Lines as the reader takes them: no line ends or Ctrl-Z inside, and at
    // most 80 characters, so that masking one changes no other.
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes + "\n") {
        if (c == '\n') {
            lines.push_back(line.substr(0, 80));
            line.clear();
            if (lines.size() == MostLines) break;
        } else if (c != '\r' && c != '\x1A') {
            line += c;
        }
    }
    const char* end = lfOnly ? "\n" : "\r\n";
    // Filler lines after them, each as long as the longest line (at least
    // 60 characters), make a file of up to some 12 KB.
    size_t width = 60;
    for (const std::string& l : lines) width = std::max(width, l.size());
    std::string tail;
    for (size_t i = 0; i < tailLines; ++i) tail += std::string(width, char('a' + i % 26)) + end;
    auto join = [&lines, &tail, end] {
        std::string file;
        for (const std::string& l : lines) file += l + end;
        return file + tail;
    };
    Traces withPassword = RunWithCaller(join(), dashD, kivaLine);
    if (lines.size() < PasswordLine) return 0;
    std::string& password = lines[PasswordLine - 1];
    password.assign(password.size(), password == std::string(password.size(), 'X') ? 'Y' : 'X');
    Traces masked = RunWithCaller(join(), dashD, kivaLine);
    auto differ = [](const char* what, const std::string& a, const std::string& b) {
        if (a == b) return;
        size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
        std::fprintf(stderr, "door.sys: %s differ with the password masked, at byte %zu\n", what, at);
        std::abort();
    };
    differ("what the door kept and showed", withPassword.Kept, masked.Kept);
    differ("the bytes sent on the line", withPassword.Sent, masked.Sent);
    differ("the files", withPassword.Files, masked.Files);
    return 0;
}
