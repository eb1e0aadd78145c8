// DOOR.SYS: any bytes as the file DOORSYS names, or as a file of no telling
// name that -D names (so its kind is told by its lines), read as start-up
// reads it and shown on every status page. A bad file ends in order. In line
// mode the input's lines are the file's, and the door is run twice, the
// second time with the password (line 14) masked: what the door keeps of
// the caller, and what its screen shows, must not differ by a byte.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door/console/status_line.h"
#include "door/core/session_record.h"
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

// Reads the file as start-up does; the state the door kept.
std::string ReadAsStartUp(const std::string& file, bool dashD, bool kivaLine) {
    door::fuzz::PutFile(dashD ? "node.drop" : "DOOR.SYS", file);
    door::ResetSession();
    door::fuzz::Clock() = door::TestClock{};
    door::fuzz::Clock().SetTicks(1000);
    if (dashD)
        door::NameDropFile("node.drop");
    else
        setenv("DOORSYS", "door.sys", 1);
    if (kivaLine) setenv("KivaLine", "fd:99", 1);
    door::fuzz::RunAsProgram(
        [] {
            door::DetectHost();
            door::ReadDropFiles();
            door::Session.KitStarted = true;
            for (int page = 11; page <= 20; ++page) door::ShowStatusPage(page);
        },
        false);
    return KeptState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    bool lineMode = input.ConsumeBool();
    bool dashD = input.ConsumeBool();
    bool kivaLine = input.ConsumeBool();
    bool lfOnly = input.ConsumeBool();
    std::string bytes = input.ConsumeRemainingBytesAsString();
    if (!lineMode) {
        ReadAsStartUp(bytes, dashD, kivaLine);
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
    auto join = [&lines, end] {
        std::string file;
        for (const std::string& l : lines) file += l + end;
        return file;
    };
    std::string withPassword = ReadAsStartUp(join(), dashD, kivaLine);
    if (lines.size() < PasswordLine) return 0;
    std::string& password = lines[PasswordLine - 1];
    password.assign(password.size(), password == std::string(password.size(), 'X') ? 'Y' : 'X');
    std::string masked = ReadAsStartUp(join(), dashD, kivaLine);
    if (withPassword != masked) {
        std::fprintf(stderr, "door.sys: the door kept something of the password line\n");
        std::abort();
    }
    return 0;
}
