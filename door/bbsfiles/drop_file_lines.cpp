// Text drop files: the first lines of a DOS text file, the strict reader of
// their number fields (whole decimal numbers between blanks), which names
// the line and the field it cannot take, and the opening, the failure and
// the caller's defaults that every reader of one shares.
#include "door/bbsfiles/drop_file_lines.h"

#include <string.h>

#include <exception>

#include "door/core/hooks.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"

namespace door {

namespace {

// A drop file's lines are far shorter than this; what lies beyond it is not
// read, so an endless line cannot keep the door reading.
constexpr size_t DropFileBytesRead = 64 * 1024;

void Check(int error, const DosFile& file) {
    if (error != 0) RunTimeFailure(error, file.FullPath());
}

void Wipe(std::string& text) {
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// A drop file may hold a password (DOOR.SYS line 14), so no buffer that
// held the file's bytes is left behind unwiped, however the reading ends:
// the read buffer and the line being gathered always, and the lines read
// when a failure ends the reading (lines returned are the caller's to wipe).
class WipedWhenRead {
  public:
    WipedWhenRead(char* chunk, size_t size, std::string& line, std::vector<std::string>& lines)
        : chunk_(chunk), size_(size), line_(line), lines_(lines) {}
    ~WipedWhenRead() {
        explicit_bzero(chunk_, size_);
        Wipe(line_);
        if (std::uncaught_exceptions() > exceptions_)
            for (std::string& line : lines_) Wipe(line);
    }
    WipedWhenRead(const WipedWhenRead&) = delete;
    WipedWhenRead& operator=(const WipedWhenRead&) = delete;

  private:
    char* chunk_;
    size_t size_;
    std::string& line_;
    std::vector<std::string>& lines_;
    int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

// The first lines of a DOS text file, each cut to 80 characters (the rest
// of a line is skipped): CR LF, LF or a lone CR ends a line, and so does CR
// CR LF, as a host writes a CR LF through a stream that adds a CR of its
// own; a UTF-8 byte-order mark before the first line is no part of it;
// Ctrl-Z ends the file, and so does the end of its first DropFileBytesRead
// bytes.
std::vector<std::string> ReadDropFileLines(DosFile& file, size_t count) {
    // Room is made first, so that neither the list nor the line being
    // gathered ever moves, leaving a copy in freed memory.
    std::vector<std::string> lines;
    lines.reserve(count);
    std::string line;
    line.reserve(80);
    bool open = false;  // a line has begun and is not yet ended
    // The line ends just read: an LF right after a CR belongs to that CR,
    // and after a second CR it may still close CR CR LF, so the empty line
    // that CR would end waits for the next byte.
    enum { None, Cr, CrCr } after = None;
    bool ended = false;  // Ctrl-Z seen
    bool first = true;   // the file's first bytes, where a byte-order mark may be
    char chunk[4096];
    WipedWhenRead wiped(chunk, sizeof chunk, line, lines);
    size_t got = 0;
    size_t total = 0;
    // Copied into the room made above: no temporary holds the line.
    auto push = [&](const std::string& text) {
        lines.push_back(text);
        return lines.size() == count;
    };
    do {
        Check(file.Read(chunk, sizeof chunk, got), file);
        total += got;
        size_t i = 0;
        if (first && got >= 3 && std::string_view(chunk, 3) == "\xEF\xBB\xBF") i = 3;
        first = false;
        for (; i < got && !ended; ++i) {
            char c = chunk[i];
            if (c == '\n' && after != None) {
                after = None;
                continue;
            }
            if (after == CrCr && push("")) return lines;
            if (c == '\r' && after != None) {
                after = CrCr;
                continue;
            }
            after = c == '\r' ? Cr : None;
            ended = c == '\x1A';
            if (ended) break;
            if (c == '\r' || c == '\n') {
                if (push(line)) return lines;
                Wipe(line);
                open = false;
                continue;
            }
            if (line.size() < 80) line += c;
            open = true;
        }
    } while (got == sizeof chunk && !ended && total < DropFileBytesRead);
    if (after == CrCr && push("")) return lines;
    if (open) lines.push_back(line);
    return lines;
}

// More than 18 digits reads as too large for every field.
bool ParseWholeNumber(std::string_view text, uint64_t& value) {
    std::string digits = Trim(text);
    if (digits.empty() || digits.size() > 18) {
        value = UINT64_MAX;
        return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    }
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint64_t(c - '0');
    }
    return true;
}

std::string DropFileNote(std::string_view kind, std::string_view path) {
    std::string note = std::string(kind) + " " + DosFullPath(Trim(path));
    if (!Session.DropFileSetting.empty()) note += " (" + Session.DropFileSetting + ")";
    return note;
}

std::string LineProblem(size_t line, std::string_view name, std::string_view what) {
    return "line " + std::to_string(line) + " (" + std::string(name) + ") " + std::string(what);
}

void OpenDropFile(DosFile& file, std::string_view kind, std::string_view path) {
    int error = file.Open(Trim(path), Access::Read, Sharing::DenyWrite);
    if (error == 0) return;
    ShowLine("\xFE Error opening " + std::string(kind) + "!");
    SysopNote(DropFileNote(kind, path) + ": " + DosErrorText(error) +
              "; the setting must name the file the BBS writes for this door");
    ShowText("\a\a\a");
    Halt(0);
}

void FailDropFile(std::string_view kind, std::string_view path, const std::string& problem) {
    std::string error = "Error in " + std::string(kind) + ": " + problem;
    ShowLine("\xFE " + error + "!");
    LogLine(error);
    SysopNote(
        DropFileNote(kind, path) +
        " was not taken: the BBS's set-up for this door (the drop file it writes, how it hands "
        "over the caller) must be as the README says for that BBS");
    ShowText("\a\a\a");
    Halt(0);
}

void TakeDropFileDefaults(ExitInfoImage& info) {
    info.Attribute |= AttrClearScreen | AttrMorePrompt;
    info.ScreenLength = 23;
    info.Attribute2 |= Attr2HotKeys;
    info.Language = 1;
    info.DateFormat = 1;
}

std::string ReadNumberFields(const std::vector<std::string>& lines,
                             std::initializer_list<NumberField> fields) {
    for (const NumberField& f : fields) {
        std::string_view text = f.Line <= lines.size() ? std::string_view(lines[f.Line - 1]) : "";
        if (!ParseWholeNumber(text, *f.Into)) return LineProblem(f.Line, f.Name, "is not a number");
    }
    return {};
}

}  // namespace door
