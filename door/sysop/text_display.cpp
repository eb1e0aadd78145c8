// The text-file display: finds the version of a display file that suits the
// caller's terminal (.AVT, .ANS, .ASC) through the DOS name layer, sends it
// through the door's output in 128-byte chunks, counts rows and columns as
// the caller's screen fills to stop at the more prompt, and lets the stop
// keys break it off. The lock-out hot key uses it for its message.
#include "door/sysop/text_display.h"

#include <sys/stat.h>

#include <string>

#include "door/bbsfiles/language_texts.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/output/door_output.h"
#include "door/platform/dos_files.h"

namespace door {

namespace {

constexpr size_t ChunkSize = 128;
constexpr size_t PromptLimit = 80;
constexpr int MorePromptText = 68;
// The prompt's first four characters are its three keys and a separator.
constexpr size_t PromptKeys = 4;
constexpr int NoKey = -1;

constexpr uint8_t Bel = 7, Bs = 8, Lf = 10, Ff = 12, Cr = 13;

bool IsRegularFile(const struct stat& st) {
    return S_ISREG(st.st_mode);
}

// Only a regular file is a display file: a directory, FIFO or device in its
// place counts as no file (a FIFO without a writer would hold the open, and
// a device may never end).
bool OpenDisplayFile(DosFile& file, const std::string& dosPath) {
    std::string path;
    struct stat st {};
    if (!MapDosPath(dosPath, path) || stat(path.c_str(), &st) != 0 || !IsRegularFile(st))
        return false;
    if (file.Open(dosPath, Access::Read, Sharing::DenyWrite) != 0) return false;
    if (fstat(file.Descriptor(), &st) != 0 || !IsRegularFile(st)) {
        file.Close();
        return false;
    }
    return true;
}

// The candidates of one directory, tried while none has opened. In the
// language's own directory a failed .AVT is followed by the .ANS even for a
// caller without ANSI: a sysop who made an AVATAR version made an ANSI one.
bool OpenInDirectory(DosFile& file, const std::string& dir, std::string_view name,
                     bool ansiAfterAvatar) {
    std::string base = dir + std::string(name);
    bool avatarFailed = false;
    if (Session.AvatarMode) {
        if (OpenDisplayFile(file, base + ".AVT")) return true;
        avatarFailed = ansiAfterAvatar;
    }
    if ((Session.AnsiMode || avatarFailed) && OpenDisplayFile(file, base + ".ANS")) return true;
    return OpenDisplayFile(file, base + ".ASC");
}

bool FindDisplayFile(DosFile& file, std::string_view name) {
    std::string given(name);
    if (given.find_first_of("\\/.") != std::string::npos) return OpenDisplayFile(file, given);
    return OpenInDirectory(file, DirPath(Session.LanguageTextPath.Str()), name, true) ||
           OpenInDirectory(file, Session.ProgramDir.Str(), name, false) ||
           OpenInDirectory(file, "", name, false) ||
           OpenInDirectory(file, DirPath(Session.ConfigRa.TextPath.Str()), name, false) ||
           OpenDisplayFile(file, given);
}

// The more prompt: its three answer keys (upper case) and the text shown.
struct MorePrompt {
    std::string Text;
    int Continue = NoKey, Stop = NoKey, NonStop = NoKey;

    bool IsAnswer(int key) const { return key == Continue || key == Stop || key == NonStop; }
    std::string Shown() const { return Text.size() > PromptKeys ? Text.substr(PromptKeys) : ""; }
};

MorePrompt LoadMorePrompt() {
    MorePrompt prompt;
    prompt.Text = GetLanguageText(MorePromptText).substr(0, PromptLimit);
    auto key = [&prompt](size_t i) {
        return i < prompt.Text.size() ? int(uint8_t(UpCaseChar(prompt.Text[i]))) : NoKey;
    };
    prompt.Continue = key(0);
    prompt.Stop = key(1);
    prompt.NonStop = key(2);
    // A prompt without keys (an unreadable text) still goes on with Enter.
    if (prompt.Continue == NoKey) prompt.Continue = Cr;
    return prompt;
}

// Where the caller's screen stands: the page row and the column.
struct PageCount {
    uint8_t Row = 1;
    uint8_t Column = 1;
};

// Goes through the chunk while the page is not full; returns how many bytes
// were gone through. The column counts to 80: the byte that follows it is
// the terminal's wrap to the next row and is not looked at.
size_t CountPage(const std::string& chunk, PageCount& page, uint16_t pageLength) {
    size_t i = 0;
    while (i < chunk.size() && page.Row < pageLength) {
        auto b = uint8_t(chunk[i++]);
        if (page.Column == 80) {
            ++page.Row;
            page.Column = 0;
            continue;
        }
        switch (b) {
            case Bel:
                break;
            case Bs:
                if (page.Column > 1) --page.Column;
                break;
            case Lf:
                ++page.Row;
                break;
            case Ff:
                page.Row = 0;
                page.Column = 0;
                break;
            case Cr:
                page.Column = 1;
                break;
            default:
                ++page.Column;
                break;
        }
    }
    return i;
}

// The output pass has met a stop key: the rest of the output is dropped.
bool OutputStopped() {
    return !Session.StopKeys.Empty() && Session.StopKeys.Chars[0] == '\0';
}

// Shows the prompt and waits for one of its answers; Enter is the continue
// key, an extended key is read whole and ignored. Erases the prompt again.
// Once a stop key has cut the output short (the page or the prompt itself),
// the prompt is not shown in full: the caller is not kept waiting on it.
int AskMore(const MorePrompt& prompt, PageCount& page, bool& paging) {
    std::string shown = prompt.Shown();
    DoorWrite(shown);
    if (OutputStopped()) return NoKey;
    int key;
    do {
        key = uint8_t(UpCaseChar(GetKey()));
        if (key == 0) GetKey();
        if (key == Cr) key = prompt.Continue;
        if (key == prompt.Continue) page.Row = 1;
        if (key == prompt.NonStop) paging = false;
    } while (!prompt.IsAnswer(key));
    std::string erase;
    for (size_t i = 0; i < shown.size(); ++i) erase += "\b \b";
    DoorWrite(erase);
    return key;
}

void CloseDisplayFile(DosFile& file) {
    if (int err = file.Close()) RunTimeFailure(err, file.FullPath());
}

// The caller's output leaves the line before the display returns, unless
// one of the given stop keys breaks the wait off.
void WaitOutputSent(bool stopKeysGiven) {
    if (!stopKeysGiven) {
        FossilWaitDrained();
        return;
    }
    for (;;) {
        uint16_t status = FossilStatus();
        if (!(status & StatusCarrier) || (status & StatusOutputEmpty)) return;
        if (StopKeyPressed()) return;
        ReleaseTimeSlice();
    }
}

}  // namespace

TextOutcome ShowTextFile(std::string_view name, std::string_view stopKeys, bool paging) {
    DosFile file;
    if (!FindDisplayFile(file, name)) return {TextResult::NotFound};

    bool stopKeysGiven = !stopKeys.empty();
    MorePrompt prompt = LoadMorePrompt();
    uint16_t pageLength = Session.ExitInfo.ScreenLength;
    // A page of fewer than two rows leaves no room for text above the
    // prompt: such a page length means no pauses at all.
    if (pageLength < 2) paging = false;
    SetStopKeys(stopKeys);
    std::string chunk;
    bool atEnd = false;
    PageCount page;

    for (;;) {
        if (atEnd && chunk.empty()) break;
        if (stopKeysGiven && StopKeyPressed()) break;
        if (chunk.empty()) {
            char buffer[ChunkSize];
            size_t got = 0;
            if (int err = file.Read(buffer, sizeof buffer, got))
                RunTimeFailure(err, file.FullPath());
            atEnd = got < sizeof buffer;
            chunk.assign(buffer, got);
            if (chunk.empty()) continue;
        }
        if (!paging) {
            DoorWrite(chunk);
            chunk.clear();
            continue;
        }
        size_t through = CountPage(chunk, page, pageLength);
        DoorWrite(std::string_view(chunk).substr(0, through));
        chunk.erase(0, through);
        if (page.Row != pageLength) continue;
        int answer = AskMore(prompt, page, paging);
        if (answer == NoKey) break;
        if (answer == prompt.Stop) {
            CloseDisplayFile(file);
            // The stop keys end with the display, so that a later key cannot
            // cut the door's next output short.
            Session.StopKeys.Length = 0;
            return {TextResult::StoppedAtPrompt};
        }
    }
    CloseDisplayFile(file);

    TextOutcome result;
    if (stopKeysGiven && StopKeyPressed()) result = {TextResult::StoppedByKey, WaitStopKey()};
    WaitOutputSent(stopKeysGiven);
    // With no stop keys armed any waiting key counts here.
    if (StopKeyPressed()) result = {TextResult::StoppedByKey, WaitStopKey()};
    SetStopKeys("");
    FlushKeys();
    return result;
}

}  // namespace door
