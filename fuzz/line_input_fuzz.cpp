// The caller's answers: a line read with a fuzzed length and rubout rule,
// or a yes-or-no question with a fuzzed default, in the language of a
// fuzzed more prompt (text 68, whose first two letters are the answers),
// from fuzzed keys of the caller (raw or telnet, code page 437 or UTF-8)
// and of the sysop. The door ends in order (an answer, the caller gone,
// time used up); a line holds only what can be typed into it: at most its
// length, and no control byte.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/bbsfiles/language_texts.h"
#include "door/console/session_clock.h"
#include "door/core/session_record.h"
#include "door/line/caller_charset.h"
#include "door/line/fossil.h"
#include "door/line/local_console.h"
#include "door/output/door_output.h"
#include "door/output/line_input.h"
#include "fuzz/fuzz_support.h"

namespace {

using door::Session;

constexpr int PromptText = 68;

void PutWord(std::string& bytes, size_t offset, size_t value) {
    bytes[offset] = char(value & 0xFF);
    bytes[offset + 1] = char(value >> 8);
}

// ENGLISH.RAL with the prompt as text 68: the count, a position word for
// each text (offset = 255 * high + low + 1), then the texts.
std::string LanguageFile(const std::string& prompt) {
    std::string file(2 + 2 * PromptText, '\0');
    PutWord(file, 0, PromptText);
    for (int n = 0; n < PromptText; ++n) {
        size_t offset = file.size() - 1;
        PutWord(file, 2 + 2 * size_t(n), offset / 255 * 256 + offset % 255);
        file += n + 1 < PromptText ? "x#" : prompt;
    }
    return file;
}

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "line input: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    bool question = input.ConsumeBool();
    bool telnet = input.ConsumeBool();
    bool utf8 = input.ConsumeBool();
    int kind = input.ConsumeIntegralInRange(0, 2);  // ANSI, AVATAR, plain
    size_t length = input.ConsumeIntegralInRange<size_t>(0, 300);
    auto rule = input.ConsumeBool() ? door::Rubout::Backspace : door::Rubout::BackspaceAndDel;
    bool defaultYes = input.ConsumeBool();
    std::string prompt = door::fuzz::TakeFile(input, 32);
    std::string sysopKeys = door::fuzz::TakeFile(input, 16);
    std::string callerKeys = input.ConsumeRemainingBytesAsString();

    Session.KitStarted = true;
    Session.LocalMode = false;
    Session.ExitInfo.TimeLimit = 60;
    Session.ExitInfo.StatusLine = 1;
    Session.ExitInfo.Language = 1;
    Session.TimeWarningHook = door::WarnTimeLeft;
    Session.InactivityHook = door::WarnInactivity;
    Session.AnsiMode = kind != 2;
    Session.AvatarMode = kind == 1;
    door::fuzz::PutFile("ENGLISH.RAL", LanguageFile(prompt));
    door::LoadLanguage();

    door::fuzz::Caller caller(telnet);
    door::FossilOpen();
    if (utf8) Session.LineCharset = door::CharsetUtf8;
    // The caller ends with Enter (twice, should the first be taken as the
    // code of a PC key), so that most inputs give a line to look at, and
    // stays on the line: an answer still not finished ends when the
    // caller's inactivity does (the test clock runs while the door waits).
    caller.Send(callerKeys + "\r\r");
    door::ConPushTestKeys(sysopKeys);

    door::fuzz::RunAsProgram(
        [&] {
            door::InstallDoorDevice();
            if (question) {
                door::AnswerKeys keys = door::YesNoKeys();
                if (keys.Yes == keys.No) Finding("the same key answers yes and no");
                door::DoorAskYesNo("Sure?", defaultYes);
                return;
            }
            std::string line = door::DoorInputLine(length, rule);
            if (line.size() > length || line.size() > door::InputLineCapacity)
                Finding("a line longer than its room");
            for (char c : line)
                if (static_cast<uint8_t>(c) < ' ') Finding("a control byte in the line");
        },
        false);
    door::CloseLanguageFile();
    return 0;
}
