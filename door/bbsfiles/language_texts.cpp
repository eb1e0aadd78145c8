// The caller's language texts. Door start-up calls LoadLanguage: the caller's
// language number picks a LANGUAGE.RA record naming a .RAL file, which stays
// open until the exit handler calls CloseLanguageFile. Every Part asks
// GetLanguageText for text n; a missing text falls back to a built-in English
// default, and a damaged .RAL file only ever yields empty texts.
#include "door/bbsfiles/language_texts.h"

#include <cstddef>
#include <iterator>
#include <string_view>

#include "door/bbsfiles/log_records.h"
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

// Reads text n (1..count) of the open .RAL file; false when a file operation
// fails. The byte just before the next text is not part of this one; the last
// text runs to the end of the file; 0x00 and 0xFF at the end are padding.
bool ReadFileText(uint16_t n, std::string& text) {
    DosFile& file = Session.LanguageFile;
    uint8_t words[4];
    if (file.Seek(2 * uint64_t(n)) != 0 || file.ReadExact(words, sizeof words) != 0) return false;
    int64_t start = PositionOffset(words[0], words[1]);
    int64_t next = PositionOffset(words[2], words[3]);
    if (n == Session.LanguageTextCount) {
        uint64_t size = 0;
        if (file.Size(size) != 0) return false;
        next = int64_t(size) + 1;
    }
    auto length = static_cast<size_t>((next - start - 1) & 0xFF);
    text.assign(length, '\0');
    if (length > 0) {
        if (file.Seek(uint64_t(start)) != 0 || file.ReadExact(text.data(), length) != 0) {
            return false;
        }
    }
    while (!text.empty() && (text.back() == '\0' || text.back() == '\xFF')) text.pop_back();
    return true;
}

// Opens the file named in a language record or setting, only to see that it can be.
bool CanOpen(std::string_view path) {
    DosFile file;
    if (path.empty() || file.Open(path, Access::Read, Sharing::DenyWrite) != 0) return false;
    file.Close();
    return true;
}

// A local-screen message of the fallback chain, when the sysop wants them.
void Warn(std::string_view text, bool pause) {
    if (!Session.ShowLanguageWarnings) return;
    ShowLine(text);
    if (pause) PauseToRead();
}

// The last fallback: the door frame's default language file, or none at all.
// False when no file can be used and every text comes from the defaults.
bool UseDefaultLanguageFile() {
    Warn("Unable to use language 1. Trying " + Session.DefaultLanguageFile.Str(), false);
    Session.ExitInfo.Language = 0;
    Session.LanguageName = "Default";
    Session.LanguageFilePath = Trim(Session.DefaultLanguageFile.Str());
    Session.LanguageRecord.Name = Session.LanguageName.Str();
    Session.LanguageRecord.FilePath = Session.LanguageFilePath.Str();
    if (!CanOpen(Session.LanguageFilePath.Str())) {
        constexpr std::string_view warning =
            "WARNING: Unable to open any .RAL file. Some text may be suppressed!";
        Warn(warning, true);
        WriteLog(warning);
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
    uint64_t size = 0;
    if (int err = file.Size(size)) RunTimeFailure(err);
    if (size / LanguageRecordSize < language) {
        if (int err = file.Close()) RunTimeFailure(err);
        return false;
    }
    if (int err = file.Seek(uint64_t(language - 1) * LanguageRecordSize)) RunTimeFailure(err);
    if (int err = file.ReadExact(&Session.LanguageRecord, LanguageRecordSize)) RunTimeFailure(err);
    if (int err = file.Close()) RunTimeFailure(err);

    Session.LanguageName = Session.LanguageRecord.Name.Str();
    Session.LanguageFilePath = Session.LanguageRecord.FilePath.Str();
    Session.LanguageTextPath = Session.LanguageRecord.TextPath.Str();
    return CanOpen(Session.LanguageFilePath.Str());
}

void LoadLanguage() {
    if (Session.ExitInfo.Language == 0) Session.ExitInfo.Language = 1;
    if (!OpenLanguageRecord(Session.ExitInfo.Language)) {
        Warn("Unable to use requested .RAL file. Trying language 1.", true);
        if (!OpenLanguageRecord(1) && !UseDefaultLanguageFile()) return;
    }
    if (Session.LanguageFilePath.Empty()) return;

    // The file opened a moment ago: failing now is a run-time failure.
    if (Session.LanguageFile.IsOpen()) Session.LanguageFile.Close();
    if (int err = Session.LanguageFile.Open(Session.LanguageFilePath.Str(), Access::Read,
                                            Sharing::DenyWrite)) {
        RunTimeFailure(err);
    }
    // A file too short to hold its count is damaged: the built-in texts
    // serve instead, and the door goes on.
    uint8_t count[2];
    if (Session.LanguageFile.ReadExact(count, sizeof count) != 0) {
        CloseLanguageFile();
        return;
    }
    Session.LanguageTextCount = static_cast<uint16_t>(count[0] | count[1] << 8);
}

std::string GetLanguageText(int number) {
    std::string text;
    if (number >= 1 && number <= Session.LanguageTextCount) {
        // A failed read gives an empty text, even where a default exists.
        if (!ReadFileText(static_cast<uint16_t>(number), text)) return {};
    }
    if (text.empty()) text = BuiltInDefault(number);
    return text;
}

void CloseLanguageFile() {
    // The file is only read, so a failing close loses nothing; the exit
    // handler must go on to the caller's activity file.
    if (Session.LanguageFile.IsOpen()) Session.LanguageFile.Close();
    Session.LanguageTextCount = 0;
}

}  // namespace door
