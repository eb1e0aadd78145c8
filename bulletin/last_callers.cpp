// The bulletin's main flow. Its own decisions are only the file names, the
// window of eight records, the defaults for empty fields, the first-time
// colour rule and the two error exits; everything that touches the caller
// goes through the door kit's public API.
#include "last_callers.h"

#include <sys/stat.h>

#include "kiva/door.h"
#include "kiva/file.h"
#include "kiva/output.h"
#include "last_callers_screen.h"

namespace lastcallers {

using kiva::Access;
using kiva::File;
using kiva::Sharing;

BulletinState Bulletin;

namespace {

// Reads numbers from a text file as the BBS's tools write them: blanks and
// line ends (every character up to and including the space) are skipped
// first; the number runs to the next such character. End of file or Ctrl-Z
// reached first reads as 0. The file is read in small pieces as needed.
class ControlReader {
  public:
    ControlReader(File& file, std::string_view path) : file_(file), path_(path) {}

    // The number is read as it comes, whatever its length: a sign, then
    // digits ("000000000000000014" is 14). Anything else in it is a bad
    // number (106); a value outside 16 bits is out of range (201), but only
    // once the whole number has been seen to be one.
    int16_t ReadNumber() {
        for (; !AtEnd() && Peek() <= ' '; ++pos_)
            if (Peek() == '\n') ++line_;
        if (AtEnd()) return 0;
        bool negative = false;
        if (Peek() == '+' || Peek() == '-') {
            negative = Peek() == '-';
            ++pos_;
        }
        bool digits = false, bad = false, outOfRange = false;
        int32_t value = 0;
        std::string word = negative ? "-" : "";
        for (; !AtEnd() && Peek() > ' '; ++pos_) {
            uint8_t c = Peek();
            if (word.size() < 20) word += static_cast<char>(c);
            if (c < '0' || c > '9') {
                bad = true;
                continue;
            }
            digits = true;
            value = value * 10 + (c - '0');
            if (value > 32768) {
                outOfRange = true;
                value = 32768;  // held at a bound, so no later digit overflows
            }
        }
        if (bad || !digits) Refuse(word, "is not a number", kiva::ErrBadNumber);
        if (negative) value = -value;
        if (outOfRange || value > 32767) Refuse(word, "is out of range", kiva::ErrRange);
        return static_cast<int16_t>(value);
    }

    // Passes over the rest of the line and its line end.
    void SkipLine() {
        while (!AtEnd() && Peek() != '\r' && Peek() != '\n') ++pos_;
        if (!AtEnd() && Peek() == '\r') ++pos_;
        if (!AtEnd() && Peek() == '\n') {
            ++pos_;
            ++line_;
        }
    }

  private:
    // The run-time failure as it always was, with a line for the sysop's
    // side first that names the file, the line and what the file holds.
    [[noreturn]] void Refuse(const std::string& word, std::string_view what, int failure) {
        kiva::SysopNote(kiva::FullPath(std::string(path_)) + " line " + std::to_string(line_) +
                        ": \"" + word + "\" " + std::string(what) +
                        "; LAST.CTL holds two numbers, the colour of the callers and that of "
                        "first-time callers, one a line");
        kiva::Fail(failure);
    }

    static constexpr uint8_t CtrlZ = 26;

    uint8_t Peek() const { return static_cast<uint8_t>(buffer_[pos_]); }

    bool AtEnd() {
        if (pos_ == length_ && !ended_) {
            pos_ = 0;
            length_ = file_.Read(buffer_, sizeof buffer_);
            ended_ = length_ == 0;
        }
        return pos_ >= length_ || Peek() == CtrlZ;
    }

    File& file_;
    std::string_view path_;
    int line_ = 1;
    char buffer_[512];
    size_t length_ = 0;
    size_t pos_ = 0;
    bool ended_ = false;
};

// A log-on or log-off time as the history keeps it, "HH:MM"; anything else
// (a damaged or planted record) is taken as no time at all.
std::string ClockTime(std::string text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool clock = text.size() == 5 && digit(text[0]) && digit(text[1]) && text[2] == ':' &&
                 digit(text[3]) && digit(text[4]);
    return clock ? text : std::string();
}

// The defaults for the empty fields of the rows from the first given on.
void FillDefaults(size_t first = 0) {
    for (size_t i = first; i < TableRows; ++i) {
        CallerRow& row = Bulletin.CallerTable[i];
        if (row.Name.empty()) row.Name = "NO USER AT THIS TIME";
        if (row.Location.empty()) row.Location = "UNKNOWN LOCATION";
        if (row.LogOn.empty()) row.LogOn = "00-00";
        if (row.LogOff.empty()) row.LogOff = "00-00";
    }
}

// The message on both screens; the note, what was looked for, on the
// sysop's side only.
[[noreturn]] void Abort(std::string_view message, std::string_view note = {}) {
    kiva::SetColour(7);
    kiva::SetBackground(0);
    kiva::WriteLine(message);
    if (!note.empty()) kiva::SysopNote(note);
    kiva::WriteLine("\xFE Aborting Vorel Last Callers");
    kiva::Delay(500);
    kiva::Exit(0);
}

// What held the door's history past the wait, when a lock did.
std::string HistoryHeldNote() {
    std::string holder = kiva::LockHolder("LASTCALL.BBS");
    if (holder.empty()) return {};
    return kiva::FullPath("LASTCALL.BBS") + " was held past the bulletin's wait by " + holder;
}

// Where LAST.CTL was looked for, and how the parameter chose it.
std::string ControlFileNote(const char* prefix, const std::string& controlPath) {
    std::string note = "LAST.CTL looked for as " + kiva::FullPath(controlPath);
    if (prefix == nullptr) return note + ": with no parameter, in the current directory";
    std::string given = prefix;
    bool separated = !given.empty() && (given.back() == '/' || given.back() == '\\');
    // (stat, not std::filesystem: that would bring the iostreams' start-up.)
    struct stat st {};
    if (!given.empty() && !separated && stat(kiva::FullPath(given).c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode))
        return note + ": a directory prefix needs its trailing /";
    return note + " (the parameter " + given + " put in front of LAST.CTL)";
}

}  // namespace

void ReadControlColours(File& control, std::string_view path) {
    ControlReader reader(control, path);
    Bulletin.NormalColour = reader.ReadNumber();
    reader.SkipLine();
    Bulletin.FirstTimeColour = reader.ReadNumber();
}

void FillCallerTable(File& history) {
    // A history of fewer than eight records is read from its first.
    std::vector<kiva::HistoryRecord> records = history.ReadHistoryRecords(TableRows);
    for (size_t i = 0; i < records.size(); ++i) {
        const kiva::HistoryRecord& record = records[i];
        CallerRow& row = Bulletin.CallerTable[i];
        row.Name = record.Name.substr(0, 28);
        row.Location = record.Location;
        row.LogOn = ClockTime(record.LogOn);
        row.LogOff = ClockTime(record.LogOff);
        row.Baud = record.Baud;
        row.TimesCalled = record.TimesCalled;
    }
    FillDefaults();
}

void FillCallerTable(const std::vector<kiva::HostCaller>& callers) {
    size_t first = callers.size() > TableRows ? callers.size() - TableRows : 0;
    for (size_t i = 0; first + i < callers.size(); ++i) {
        const kiva::HostCaller& caller = callers[first + i];
        CallerRow& row = Bulletin.CallerTable[i];
        row.Name = caller.Name.substr(0, 28);
        row.Location = caller.Location.empty() ? "UNKNOWN LOCATION" : caller.Location.substr(0, 25);
        row.LogOn = caller.LogOn.substr(0, 5);
        row.LogOff = caller.StillOn ? "now" : caller.LogOff.substr(0, 5);
        row.Speed = caller.Speed.substr(0, 5);
        row.TimesCalled = caller.FirstCall ? 1 : 0;
        row.FromHost = true;
        if (row.Name.empty()) row.Name = "UNKNOWN";
    }
    // The times a host does not keep stay empty.
    FillDefaults(callers.size() - first);
}

// The host's own record, as KivaHistory chose it. One that cannot be read
// ends the bulletin as a missing history does; what a read passed over is
// the sysop's to know.
void FillFromHostRecord() {
    kiva::HostCallers read = kiva::ReadChosenHostCallers();
    std::string about = kiva::HostRecordSetting() + ": " + read.File;
    if (!read.Failure.empty())
        Abort("\xFE Could not find LASTCALL.BBS", about + " could not be read: " + read.Failure);
    if (!read.Remark.empty()) kiva::SysopNote(about + ": " + read.Remark);
    FillCallerTable(read.Callers);
}

int RunLastCallers(int argc, char** argv) {
    Bulletin = BulletinState{};
    // kiva::Run has taken "-D PATH" before the prefix, naming the drop file.
    int prefix = 1;
    std::string controlPath = std::string(argc > prefix ? argv[prefix] : "") + "LAST.CTL";

    File control;
    if (control.Open(controlPath, Access::Read, Sharing::Compatibility) != 0)
        Abort("\xFE Could not find LAST.CTL",
              ControlFileNote(argc > prefix ? argv[prefix] : nullptr, controlPath));
    ReadControlColours(control, controlPath);
    control.Close();

    // The bulletin keeps the history of callers for a host that keeps none.
    kiva::KeepHistory();
    kiva::Start();

    File history;
    if (kiva::HostRecordChosen()) {
        FillFromHostRecord();
    } else if (kiva::DoorKeepsHistory()) {
        // The door's own history is only read here, and none yet is a
        // table without callers.
        int error = history.OpenHistory();
        if (error != 0 && error != kiva::ErrFileNotFound)
            Abort("\xFE Could not find LASTCALL.BBS", HistoryHeldNote());
        if (error == 0) FillCallerTable(history);
        FillDefaults();
    } else {
        if (history.Open("LASTCALL.BBS", Access::ReadWrite, Sharing::Compatibility) != 0)
            Abort("\xFE Could not find LASTCALL.BBS");
        FillCallerTable(history);
    }
    history.Close();

    DrawLastCallersScreen();
    ShowClosingBanner();
    kiva::Delay(200);
    return 0;
}

}  // namespace lastcallers
