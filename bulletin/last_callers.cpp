// The bulletin's main flow. Its own decisions are only the file names, the
// window of eight records, the defaults for empty fields, the first-time
// colour rule and the two error exits; everything that touches the caller
// goes through the door.
#include "bulletin/last_callers.h"

#include <sys/stat.h>

#include <algorithm>

#include "bulletin/last_callers_screen.h"
#include "door/core/program_end.h"
#include "door/core/short_text.h"
#include "door/line/key_reads.h"
#include "door/output/door_output.h"
#include "door/output/remote_encoding.h"
#include "door/platform/dos_files.h"
#include "door/session/start_up.h"

namespace lastcallers {

using namespace door;

BulletinState Bulletin;

namespace {

// Reads numbers from a text file as the BBS's tools write them: blanks and
// line ends (every character up to and including the space) are skipped
// first; the number runs to the next such character. End of file or Ctrl-Z
// reached first reads as 0. The file is read in small pieces as needed.
class ControlReader {
  public:
    explicit ControlReader(DosFile& file) : file_(file) {}

    // The number is read as it comes, whatever its length: a sign, then
    // digits ("000000000000000014" is 14). Anything else in it is a bad
    // number (106); a value outside 16 bits is out of range (201), but only
    // once the whole number has been seen to be one.
    int16_t ReadNumber() {
        while (!AtEnd() && Peek() <= ' ') ++pos_;
        if (AtEnd()) return 0;
        bool negative = false;
        if (Peek() == '+' || Peek() == '-') {
            negative = Peek() == '-';
            ++pos_;
        }
        bool digits = false, bad = false, outOfRange = false;
        int32_t value = 0;
        for (; !AtEnd() && Peek() > ' '; ++pos_) {
            uint8_t c = Peek();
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
        if (bad || !digits) RunTimeFailure(ErrBadNumber);
        if (negative) value = -value;
        if (outOfRange || value > 32767) RunTimeFailure(ErrRange);
        return static_cast<int16_t>(value);
    }

    // Passes over the rest of the line and its line end.
    void SkipLine() {
        while (!AtEnd() && Peek() != '\r' && Peek() != '\n') ++pos_;
        if (!AtEnd() && Peek() == '\r') ++pos_;
        if (!AtEnd() && Peek() == '\n') ++pos_;
    }

  private:
    static constexpr uint8_t CtrlZ = 26;

    uint8_t Peek() const { return static_cast<uint8_t>(buffer_[pos_]); }

    bool AtEnd() {
        if (pos_ == length_ && !ended_) {
            pos_ = 0;
            if (int err = file_.Read(buffer_, sizeof buffer_, length_)) RunTimeFailure(err);
            ended_ = length_ == 0;
        }
        return pos_ >= length_ || Peek() == CtrlZ;
    }

    DosFile& file_;
    char buffer_[512];
    size_t length_ = 0;
    size_t pos_ = 0;
    bool ended_ = false;
};

// A length-prefixed text of a history record, cut to the row's field.
std::string RecordText(std::string_view record, size_t offset, size_t capacity, size_t cut) {
    size_t length = std::min<size_t>({static_cast<uint8_t>(record[offset]), capacity, cut});
    return std::string(record.substr(offset + 1, length));
}

void FillDefaults() {
    for (CallerRow& row : Bulletin.CallerTable) {
        if (row.Name.empty()) row.Name = "NO USER AT THIS TIME";
        if (row.Location.empty()) row.Location = "UNKNOWN LOCATION";
        if (row.LogOn.empty()) row.LogOn = "00-00";
        if (row.LogOff.empty()) row.LogOff = "00-00";
    }
}

// The message on both screens; the note, what was looked for, on the
// sysop's side only.
[[noreturn]] void Abort(std::string_view message, std::string_view note = {}) {
    DoorTextColor(7);
    DoorTextBackground(0);
    DoorWriteLine(message);
    if (!note.empty()) ShowSysopNote(note);
    DoorWriteLine("\xFE Aborting Vorel Last Callers");
    DoorDelay(500);
    Halt(0);
}

// Where LAST.CTL was looked for, and how the parameter chose it.
std::string ControlFileNote(const char* prefix, const std::string& controlPath) {
    std::string note = "LAST.CTL looked for as " + DosFullPath(controlPath);
    if (prefix == nullptr) return note + ": with no parameter, in the current directory";
    std::string given = prefix;
    bool separated = !given.empty() && (given.back() == '/' || given.back() == '\\');
    // (stat, not std::filesystem: that would bring the iostreams' start-up.)
    struct stat st {};
    if (!given.empty() && !separated && stat(DosFullPath(given).c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode))
        return note + ": a directory prefix needs its trailing /";
    return note + " (the parameter " + given + " put in front of LAST.CTL)";
}

}  // namespace

void ReadControlColours(DosFile& control) {
    ControlReader reader(control);
    Bulletin.NormalColour = reader.ReadNumber();
    reader.SkipLine();
    Bulletin.FirstTimeColour = reader.ReadNumber();
}

void FillCallerTable(DosFile& history) {
    // Only whole records count: a partial record at the end (another line
    // may be appending to the file right now) is never read. A history of
    // fewer than eight records is read from its first.
    uint64_t size = 0;
    if (int err = history.Size(size)) RunTimeFailure(err);
    uint64_t records = size / HistoryRecordSize;
    uint64_t first = records > TableRows ? records - TableRows : 0;
    if (int err = history.Seek(first * HistoryRecordSize)) RunTimeFailure(err);
    for (uint64_t i = 0; i < TableRows && first + i < records; ++i) {
        char record[HistoryRecordSize];
        if (int err = history.ReadExact(record, sizeof record)) RunTimeFailure(err);
        std::string_view view(record, sizeof record);
        CallerRow& row = Bulletin.CallerTable[i];
        row.Name = RecordText(view, 1, 35, 28);
        row.Location = RecordText(view, 73, 25, 25);
        row.LogOn = RecordText(view, 105, 5, 5);
        row.LogOff = RecordText(view, 111, 5, 5);
        row.Baud = Le<uint16_t>{{uint8_t(record[99]), uint8_t(record[100])}};
        row.TimesCalled = Le<int32_t>{{uint8_t(record[101]), uint8_t(record[102]),
                                       uint8_t(record[103]), uint8_t(record[104])}};
    }
    FillDefaults();
}

int RunLastCallers(int argc, char** argv) {
    Bulletin = BulletinState{};
    std::string controlPath = std::string(argc > 1 ? argv[1] : "") + "LAST.CTL";

    DosFile control;
    if (control.Open(controlPath, Access::Read, Sharing::Compatibility) != 0)
        Abort("\xFE Could not find LAST.CTL",
              ControlFileNote(argc > 1 ? argv[1] : nullptr, controlPath));
    ReadControlColours(control);
    control.Close();

    StartDoor();

    DosFile history;
    if (history.Open("LASTCALL.BBS", Access::ReadWrite, Sharing::Compatibility) != 0)
        Abort("\xFE Could not find LASTCALL.BBS");
    FillCallerTable(history);
    history.Close();

    DrawLastCallersScreen();
    ShowClosingBanner();
    DoorDelay(200);
    return 0;
}

}  // namespace lastcallers
