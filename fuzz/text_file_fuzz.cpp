// The text-file display: a display file of any bytes (found as one of its
// versions, by its bare name, in the language's directory, or standing in
// for a directory or FIFO), shown with or without paging, with fuzzed stop
// keys, page length and terminal, while the caller and the sysop type
// fuzzed keys. The display ends in order (its result, the caller gone,
// inactivity) and never leaves stop keys armed behind it.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "door/console/session_clock.h"
#include "door/core/session_record.h"
#include "door/line/fossil.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/sysop/text_display.h"
#include "fuzz/fuzz_support.h"

namespace {

using door::Session;

// Where the fuzzed bytes go; the name shown is always "SHOW".
enum Place { Avatar, Ansi, Ascii, BareName, LanguageDir, DirectoryFirst, FifoFirst, Places };

void PlaceFile(int place, const std::string& bytes) {
    const std::string& dir = door::fuzz::WorkDir();
    switch (place) {
        case Avatar:
            door::fuzz::PutFile("show.avt", bytes);
            break;
        case Ansi:
            door::fuzz::PutFile("Show.Ans", bytes);
            break;
        case Ascii:
            door::fuzz::PutFile("SHOW.ASC", bytes);
            break;
        case BareName:
            door::fuzz::PutFile("SHOW", bytes);
            break;
        case LanguageDir:
            std::filesystem::create_directory(dir + "/txt");
            door::fuzz::PutFile("txt/SHOW.ANS", bytes);
            Session.LanguageTextPath = "txt";
            break;
        case DirectoryFirst:
            std::filesystem::create_directory(dir + "/SHOW.ANS");
            door::fuzz::PutFile("SHOW.ASC", bytes);
            break;
        default:
            mkfifo((dir + "/SHOW.ANS").c_str(), 0600);
            door::fuzz::PutFile("SHOW.ASC", bytes);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    int kind = input.ConsumeIntegralInRange(0, 3);  // ANSI, AVATAR, plain, local
    int place = input.ConsumeIntegralInRange(0, Places - 1);
    bool paging = input.ConsumeBool();
    uint16_t pageLength = input.ConsumeIntegralInRange<uint16_t>(0, 30);
    std::string stopKeys = door::fuzz::TakeFile(input, 4);
    std::string callerKeys = door::fuzz::TakeFile(input, 64);
    std::string sysopKeys = door::fuzz::TakeFile(input, 16);
    // A few kilobytes: character repeats in the file can still make far more
    // output than a socket holds, and nobody reads the caller's side here.
    std::string file = door::fuzz::TakeFile(input, 2048);

    Session.KitStarted = true;
    Session.ExitInfo.TimeLimit = 60;
    Session.ExitInfo.StatusLine = 1;
    Session.ExitInfo.ScreenLength = pageLength;
    Session.TimeWarningHook = door::WarnTimeLeft;
    Session.InactivityHook = door::WarnInactivity;
    Session.AnsiMode = kind == 0 || kind == 1;
    Session.AvatarMode = kind == 1;
    Session.LocalMode = kind == 3;
    PlaceFile(place, file);

    std::unique_ptr<door::fuzz::Caller> caller;
    if (!Session.LocalMode) {
        caller = std::make_unique<door::fuzz::Caller>(false);
        door::FossilOpen();
        caller->Send(callerKeys);
        // Once the door has read the keys it finds the line hung up, so a
        // prompt that nobody answers ends the door instead of waiting.
        caller->StopSending();
    }
    door::ConPushTestKeys(sysopKeys);

    door::fuzz::RunAsProgram(
        [&] {
            door::InstallDoorDevice();
            door::ShowTextFile("SHOW", stopKeys, paging);
            if (!Session.StopKeys.Empty()) {
                std::fprintf(stderr, "text file: stop keys left armed\n");
                std::abort();
            }
        },
        false);
    return 0;
}
