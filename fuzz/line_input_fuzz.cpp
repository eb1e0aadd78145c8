// The caller's answers: a line read with a fuzzed length and rubout rule,
// or a yes-or-no question with a fuzzed default, in the language of a
// fuzzed more prompt (text 68, whose first two letters are the answers),
// from fuzzed keys of the caller (raw or telnet, code page 437 or UTF-8)
// and of the sysop. The door ends in order (an answer, the caller gone,
// time used up); a line holds only what can be typed into it: at most its
// length, and no control byte. When the caller alone types keys of a plain
// keyboard (printable ASCII, BS, DEL and the other control keys, Enter),
// the line is the keys typed less the rubouts, the answer is the first
// answer key or Enter's default, and the caller's screen gets exactly the
// echo: each character kept, BS blank BS for each rubout, CR LF.
#include <algorithm>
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

// The keys of a plain keyboard, as a terminal sends them: printable ASCII,
// BS, DEL (the Del key, as ^G is), ^A ^C ^F ^R ^V (the editor's extended
// keys), other control characters, Enter. No ESC, NUL or telnet IAC, which
// start sequences.
constexpr char Del = '\x7F';
char PlainKey(uint8_t b) {
    constexpr char controls[] = {'\b', Del, '\x07', '\x01', '\x03', '\x06', '\x12', '\x16',
                                 '\x02', '\t', '\n', '\x1A', '\r'};
    if (b < 0x80) return char(' ' + b % 95);
    return controls[b % sizeof controls];
}

bool Printable(char c) {
    return c >= ' ' && c < Del;
}

// What the caller's screen got, without the telnet commands in it.
std::string WithoutTelnet(const std::string& bytes) {
    std::string data;
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = uint8_t(bytes[i]);
        if (b != 0xFF) {
            data += bytes[i];
        } else if (i + 1 < bytes.size() && uint8_t(bytes[i + 1]) == 0xFF) {
            data += bytes[++i];
        } else if (i + 1 < bytes.size() && uint8_t(bytes[i + 1]) == 0xFA) {
            while (i + 1 < bytes.size() && !(uint8_t(bytes[i]) == 0xFF && uint8_t(bytes[i + 1]) == 0xF0))
                ++i;
            ++i;
        } else {
            i += i + 1 < bytes.size() && uint8_t(bytes[i + 1]) >= 0xFB ? 2 : 1;
        }
    }
    return data;
}

// The line typed, and its echo, as a plain keyboard's keys make them.
void TypedLine(const std::string& keys, size_t length, door::Rubout rule, std::string& line,
               std::string& echo) {
    length = std::min(length, door::InputLineCapacity);
    for (char key : keys) {
        if (key == '\r') break;
        bool rubsOut = key == '\b' || (rule == door::Rubout::BackspaceAndDel && (key == Del || key == '\x07'));
        if (rubsOut && !line.empty()) {
            line.pop_back();
            echo += "\b \b";
        } else if (Printable(key) && line.size() < length) {
            line += key;
            echo += key;
        }
    }
    echo += "\r\n";
}

char LowCase(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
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
    bool plain = input.ConsumeBool();
    std::string prompt = door::fuzz::TakeFile(input, 32);
    std::string sysopKeys = door::fuzz::TakeFile(input, 16);
    std::string callerKeys = input.ConsumeRemainingBytesAsString();
    if (plain) {
        sysopKeys.clear();
        for (char& c : callerKeys) c = PlainKey(uint8_t(c));
    }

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

    std::string line;
    bool answer = false, answered = false, lineRead = false;
    door::fuzz::RunAsProgram(
        [&] {
            door::InstallDoorDevice();
            if (question) {
                door::AnswerKeys keys = door::YesNoKeys();
                if (keys.Yes == keys.No) Finding("the same key answers yes and no");
                caller.Received();  // the telnet negotiation
                answer = door::DoorAskYesNo("Sure?", defaultYes);
                answered = true;
                return;
            }
            caller.Received();
            line = door::DoorInputLine(length, rule);
            lineRead = true;
            if (line.size() > length || line.size() > door::InputLineCapacity)
                Finding("a line longer than its room");
            for (char c : line)
                if (static_cast<uint8_t>(c) < ' ') Finding("a control byte in the line");
        },
        false);
    std::string shown = WithoutTelnet(caller.Received());
    if (plain && lineRead) {
        std::string typed, echo;
        TypedLine(callerKeys, length, rule, typed, echo);
        if (line != typed) Finding("the line is not the keys typed less the rubouts");
        if (shown != echo) Finding("the caller's screen did not get the line's echo");
    }
    if (plain && answered) {
        door::AnswerKeys keys = door::YesNoKeys();
        bool expected = defaultYes;
        for (char key : callerKeys) {
            char upper = key >= 'a' && key <= 'z' ? char(key - 'a' + 'A') : key;
            if (key != '\r' && upper != keys.Yes && upper != keys.No) continue;
            expected = key == '\r' ? defaultYes : upper == keys.Yes;
            break;
        }
        if (answer != expected) Finding("the answer is not the first answer key typed");
        std::string hint = defaultYes ? std::string{keys.Yes, '/', LowCase(keys.No)}
                                      : std::string{LowCase(keys.Yes), '/', keys.No};
        bool ascii = uint8_t(keys.Yes) < 0x80 && uint8_t(keys.No) < 0x80;
        if (ascii && shown != "Sure? [" + hint + "] " + (expected ? keys.Yes : keys.No) + "\r\n")
            Finding("the caller's screen did not get the question and its answer");
    }
    door::CloseLanguageFile();
    return 0;
}
