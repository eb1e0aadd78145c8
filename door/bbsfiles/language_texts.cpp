// The caller's language texts. Door start-up calls LoadLanguage: the caller's
// language number picks a LANGUAGE.RA record naming a .RAL file, which stays
// open until the exit handler calls CloseLanguageFile. Every Part asks
// GetLanguageText for text n; a missing text falls back to a built-in English
// default, and a damaged .RAL file only ever yields empty texts.
#include "door/bbsfiles/language_texts.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

#include "door/bbsfiles/bbs_files_state.h"
#include "door/core/hooks.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/platform/dos_files.h"
#include "door/platform/ticks.h"

namespace door {

namespace {

struct BuiltInText {
    int Number;
    std::string_view Text;
};

// The English texts the door uses when the language file has none. The first
// three characters of 68 are the more prompt's answer keys.
constexpr BuiltInText BuiltInTexts[] = {
    {1, "Y Yes"},
    {2, "N No"},
    {37, "Sorry, but your access to this system has been suspended by the sysop."},
    {40, "minutes"},
    {64, "Sorry, daily time limit exceeded -- call back tomorrow."},
    {65, "WARNING -- Time remaining:"},
    {66, "* User Inactivity Timeout, Disconnecting *"},
    {67, "You are about to be disconnected for inactivity!"},
    {68, "YN= Continue? [Yes/no/=]"},
    {69, "Sysop breaking in for a chat:"},
    {71, "Sysop chat mode ended"},
    {98, "Choose a user (enter the line number): "},
    {99, "Sorry, there isn't anyone on that line"},
    {100, "doesn't wish to be disturbed."},
    {102, "Message to"},
    {104, "Aborted."},
    {105, "Processing..."},
    {106, "Message sent"},
    {117, "ON "},
    {118, "OFF"},
    {168, "Callers On-Line to"},
    {169, "Name                         Line   BaudRate   Status     Location"},
    {170, "Browsing"},
    {171, "File Xfer"},
    {172, "Messages"},
    {173, "Door"},
    {174, "Sysop Chat"},
    {175, "Quest'naire"},
    {251, "Sunday"},
    {252, "Monday"},
    {253, "Tuesday"},
    {254, "Wednesday"},
    {255, "Thursday"},
    {256, "Friday"},
    {257, "Saturday"},
    {258, "Press (Enter) to continue:"},
    {384, "Jan"},
    {385, "Feb"},
    {386, "Mar"},
    {387, "Apr"},
    {388, "May"},
    {389, "Jun"},
    {390, "Jul"},
    {391, "Aug"},
    {392, "Sep"},
    {393, "Oct"},
    {394, "Nov"},
    {395, "Dec"},
    {477, "DD-MM-YY"},
    {478, "MM-DD-YY"},
    {479, "YY-MM-DD"},
    {480, "DD-Mmm-YY"},
    {489, "Nobody"},
};
static_assert(std::size(BuiltInTexts) == 53);

std::string BuiltInDefault(int number) {
    for (const auto& entry : BuiltInTexts) {
        if (entry.Number == number) return std::string(entry.Text);
    }
    return {};
}

// A position word of a .RAL file stands for the offset 255 * high + low + 1.
int64_t PositionOffset(uint8_t low, uint8_t high) {
    return 255 * int64_t(high) + low + 1;
}

// The furthest a .RAL file's texts reach: the position word of text 65535,
// or the last byte of a text that starts at the largest offset a position
// word gives.
constexpr uint64_t RalBytesUsed = std::max<uint64_t>(2 * 65535 + 4, 255 * 255 + 255 + 1 + 255);

// Text n (1..count) of the .RAL file, from its bytes read at load; false
// where a read of the file there would fail (past its end). The byte just
// before the next text is not part of this one; the last text runs to the
// end of the file; 0x00 and 0xFF at the end are padding.
bool ReadFileText(uint16_t n, std::string& text) {
    std::string_view bytes = BbsFiles.LanguageFileBytes;
    size_t table = 2 * size_t(n);
    if (table + 4 > bytes.size()) return false;
    auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
    int64_t start = PositionOffset(byte(table), byte(table + 1));
    int64_t next = PositionOffset(byte(table + 2), byte(table + 3));
    if (n == BbsFiles.LanguageTextCount) next = int64_t(BbsFiles.LanguageFileSize) + 1;
    auto length = static_cast<size_t>((next - start - 1) & 0xFF);
    if (length > 0 && uint64_t(start) + length > bytes.size()) return false;
    text.assign(bytes.substr(length > 0 ? size_t(start) : 0, length));
    while (!text.empty() && (text.back() == '\0' || text.back() == '\xFF')) text.pop_back();
    return true;
}

// Opens the file named in a language record or setting as the language
// file; false (and no language file open) when it cannot be opened.
bool CanOpen(std::string_view path) {
    CloseLanguageFile();
    return !path.empty() && BbsFiles.LanguageFile.Open(path, Access::Read, Sharing::DenyWrite) == 0;
}

// A host that keeps no language files has nothing missing: its door uses
// the built-in texts without a word on the screen or in the log.
bool LanguageFilesExpected() {
    return !Session.TodaysHost;
}

// A local-screen message of the fallback chain, when the sysop wants them.
void Warn(std::string_view text, bool pause) {
    if (!BbsFiles.ShowLanguageWarnings || !LanguageFilesExpected()) return;
    ShowLine(text);
    if (pause) PauseToRead();
}

// The last fallback: the door frame's default language file, or none at all.
// False when no file can be used and every text comes from the defaults.
bool UseDefaultLanguageFile() {
    Warn("Unable to use language 1. Trying " + BbsFiles.DefaultLanguageFile.Str(), false);
    Session.ExitInfo.Language = 0;
    Session.LanguageName = "Default";
    BbsFiles.LanguageFilePath = Trim(BbsFiles.DefaultLanguageFile.Str());
    BbsFiles.LanguageRecord.Name = Session.LanguageName.Str();
    BbsFiles.LanguageRecord.FilePath = BbsFiles.LanguageFilePath.Str();
    if (!CanOpen(BbsFiles.LanguageFilePath.Str())) {
        constexpr std::string_view warning =
            "WARNING: Unable to open any .RAL file. Some text may be suppressed!";
        Warn(warning, true);
        if (LanguageFilesExpected()) LogLine(warning);
        return false;
    }
    return true;
}

}  // namespace

bool OpenLanguageRecord(uint8_t language) {
    if (language == 0) return false;
    DosFile file;
    if (file.Open("Language.Ra", Access::Read, Sharing::DenyWrite) != 0 &&
        file.Open(Session.RaPath.Str() + "Language.Ra", Access::Read, Sharing::DenyWrite) != 0) {
        return false;
    }
    // The records up to this one, in one read: a file that ends before
    // this record's end does not hold it.
    std::string records;
    if (int err = file.ReadAll(records, size_t(language) * LanguageRecordSize))
        RunTimeFailure(err, file.FullPath());
    if (int err = file.Close()) RunTimeFailure(err, file.FullPath());
    if (records.size() < size_t(language) * LanguageRecordSize) return false;
    std::memcpy(&BbsFiles.LanguageRecord, records.data() + (language - 1) * LanguageRecordSize,
                LanguageRecordSize);

    Session.LanguageName = BbsFiles.LanguageRecord.Name.Str();
    BbsFiles.LanguageFilePath = BbsFiles.LanguageRecord.FilePath.Str();
    Session.LanguageTextPath = BbsFiles.LanguageRecord.TextPath.Str();
    return CanOpen(BbsFiles.LanguageFilePath.Str());
}

void LoadLanguage() {
    CloseLanguageFile();
    if (Session.ExitInfo.Language == 0) Session.ExitInfo.Language = 1;
    if (!OpenLanguageRecord(Session.ExitInfo.Language)) {
        Warn("Unable to use requested .RAL file. Trying language 1.", true);
        if (!OpenLanguageRecord(1) && !UseDefaultLanguageFile()) return;
    }
    if (BbsFiles.LanguageFilePath.Empty()) return;

    // The file that opened a moment ago is read whole, once: every text
    // comes from these bytes. Failing now is a run-time failure.
    DosFile& file = BbsFiles.LanguageFile;
    uint64_t size = 0;
    if (int err = file.Size(size)) RunTimeFailure(err, file.FullPath());
    std::string& bytes = BbsFiles.LanguageFileBytes;
    bytes.resize(size_t(std::min(size, RalBytesUsed)));
    size_t got = 0;
    if (int err = file.Read(bytes.data(), bytes.size(), got)) RunTimeFailure(err, file.FullPath());
    bytes.resize(got);
    BbsFiles.LanguageFileSize = size;
    // A file too short to hold its count is damaged: the built-in texts
    // serve instead, and the door goes on.
    if (bytes.size() < 2) {
        CloseLanguageFile();
        return;
    }
    BbsFiles.LanguageTextCount = static_cast<uint16_t>(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8);
}

std::string GetLanguageText(int number) {
    std::string text;
    if (number >= 1 && number <= BbsFiles.LanguageTextCount) {
        // A failed read gives an empty text, even where a default exists.
        if (!ReadFileText(static_cast<uint16_t>(number), text)) return {};
    }
    if (text.empty()) text = BuiltInDefault(number);
    return text;
}

void CloseLanguageFile() {
    // The file is only read, so a failing close loses nothing; the exit
    // handler must go on to the caller's activity file.
    if (BbsFiles.LanguageFile.IsOpen()) BbsFiles.LanguageFile.Close();
    BbsFiles.LanguageTextCount = 0;
    BbsFiles.LanguageFileBytes.clear();
    BbsFiles.LanguageFileSize = 0;
}

}  // namespace door
