// The ten status-line pages: what the sysop sees about the caller on rows 24
// and 25. Each page is a table entry that builds its two rows from the
// session record; labels sit at fixed columns, and a field longer than its
// slot pushes what follows to the right, every step cut at 80 characters.
// Also the caller's age for page 2.
#include "door/console/status_pages.h"

#include <string_view>

#include "door/bbsfiles/date_format.h"
#include "door/bbsfiles/log_records.h"
#include "door/core/hooks.h"
#include "door/core/pc_console.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/caller_charset.h"
#include "door/line/line_transport.h"
#include "door/platform/date_time.h"
#include "door/platform/environment.h"

namespace door {

namespace {

constexpr size_t LineWidth = 80;

// Indexed by SysopPageable.
const char* const PageStateNames[2] = {"OFF", "ON"};

std::string Cut(std::string_view s, size_t k) {
    return std::string(s.substr(0, k));
}
std::string Fit(std::string_view s) {
    return Cut(s, LineWidth);
}
std::string Str(int32_t n) {
    return IntToText(n);
}
// s padded to width w, then the text t: t starts at column w + 1 unless s is longer.
std::string At(std::string_view s, int w, std::string_view t) {
    return Fit(PadRight(s, w) + std::string(t));
}
// A date from the drop file as the sysop reads it: day, month name, year.
std::string Date(std::string_view d) {
    return FormatDate(Cut(d, 8), 4);
}

const ExitInfoImage& Caller() {
    return Session.ExitInfo;
}

// A field the drop file gave, or one every host has: a DOOR.SYS or
// DOOR32.SYS host gives no location, dates or speed for some callers, and
// their labels are then left out.
bool Given(std::string_view text) {
    return !Session.TodaysHost || !Trim(text).empty();
}
bool GivenDate(std::string_view date) {
    return !Session.TodaysHost || Date(date).find("Invalid") == std::string::npos;
}

StatusPageText CallerAndLine() {
    const auto& x = Caller();
    std::string l1 = x.UserName.Str();
    if (Given(x.Location.Str())) l1 += " from " + x.Location.Str();
    if (!Session.TodaysHost || x.Baud != 0) l1 += " at " + Str(x.Baud) + " bps";
    l1 = Fit(l1);
    if (x.EmsiSession) l1 = At(Cut(l1, 50), 51, "[EMSI]");
    l1 = At(Cut(l1, 57), 58, std::string("[PAGE ") + PageStateNames[SysopPageable() ? 1 : 0] + "]");
    l1 = At(l1, 69, "[Line:" + PadLeft(Str(Session.Node), 2) + "]");

    std::string l2 =
        Fit("Security: " + PadRight(Str(x.Security), 5) + " Time: " + Str(x.TimeLimit) + " mins ");
    if (x.SysopNext) l2 = At(l2, 38, "[SN]");
    if (Session.AnsiMode) l2 = At(l2, 43, "[ANSI]");
    if (Session.AvatarMode) l2 = At(l2, 50, "[AVT]");
    l2 = At(l2, 69, "[F9]=Help");
    return {l1, l2};
}

StatusPageText PhonesAndDates() {
    const auto& x = Caller();
    std::string last = GivenDate(x.LastDate.Str())
                           ? "Last Call    : " + x.LastTime.Str() + " on " + Date(x.LastDate.Str())
                           : std::string();
    if (GivenDate(x.FirstDate.Str())) last += "  First Call : " + Date(x.FirstDate.Str());
    std::string l1 = Fit(Cut(PadRight("Voice#: " + x.VoicePhone.Str(), 22), 29) + last);
    std::string l2 = Fit(Cut(PadRight("Data #: " + x.DataPhone.Str(), 22), 29) +
                         "Times Called : " + Str(x.TimesCalled));
    if (GivenDate(x.BirthDate.Str())) {
        l2 = At(l2, 47, "Age : " + Str(ComputeAge()));
        l2 = At(l2, 58, "Birthdate : " + Date(x.BirthDate.Str()));
    }
    return {l1, l2};
}

StatusPageText TransfersAndFlags() {
    const auto& x = Caller();
    std::string l1 = At("UpLoads: " + Str(x.UploadsK) + "k, " + Str(x.Uploads) + " files", 32,
                        "Downloads: " + Str(x.DownloadsK) + "k, " + Str(x.Downloads) + " files");
    std::string l2 = Fit("Flags: (A):" + FlagsText(x.Flags[0]) + "  (B):" + FlagsText(x.Flags[1]) +
                         "  (C):" + FlagsText(x.Flags[2]) + "  (D):" + FlagsText(x.Flags[3]));
    return {l1, l2};
}

StatusPageText SystemAndEvent() {
    const auto& x = Caller();
    std::string l1 =
        Fit("Last Caller: " + x.LastCaller.Str() + "    Total System Calls : " + Str(x.TotalCalls));
    l1 = At(l1, ClockMarkColumn - 1, ClockMark());

    std::string l2 = x.EventStatus == 1 ? Fit("Next Event: " + x.EventStartTime.Str() + ", " +
                                              "errlvl: " + Str(x.EventErrorLevel))
                                        : std::string("Next Event: none, errlvl: 0");
    std::string comment = Trim(x.Comment.Str());
    if (!comment.empty()) l2 = Fit(l2 + ", Com: " + comment);
    return {l1, l2};
}

StatusPageText MessagesAndLanguage() {
    const auto& x = Caller();
    std::string language = Session.LanguageName.Str();
    std::string l1 =
        At("Msgs posted    : " + Str(x.MsgsPosted), 29, "Highread : " + Str(x.LastRead));
    l1 = At(l1, 65 - static_cast<int>(language.size()), language);
    l1 = At(l1, 67, "Group : " + Str(x.Group));
    std::string l2 = At("Netmail credit : " + Str(x.Credit), 29, "Handle   : " + x.Handle.Str());
    return {l1, l2};
}

std::string Centred(std::string_view t) {
    std::string line = Fit(t);
    return Fit(std::string(40 - line.size() / 2, ' ') + line);
}

// The session as the line sees it: node, line (the transport the BBS gave the
// door, else the COM port), terminal; then the caller's standing and time.
StatusPageText SessionSummary() {
    const auto& x = Caller();
    std::string terminal = Session.AvatarMode ? "AVATAR" : Session.AnsiMode ? "ANSI" : "plain text";
    if (Session.CharsetChosen) terminal += std::string(" ") + CallerCharsetName();
    std::string transport = LineSetting();
    if (transport.empty() && Session.ComPort) transport = "COM" + Str(Session.ComPort);
    std::string line = Session.LocalMode ? std::string("local session")
                                         : "caller at " + Str(x.Baud) + " bps" +
                                               (transport.empty() ? "" : " on " + transport);
    std::string l1 = "Node " + Str(Session.Node) + " - " + line + " - " + terminal + " terminal";
    std::string l2 = "Security " + Str(x.Security) + " - " + Str(x.TimeLimit) + " mins left, " +
                     Str(x.Elapsed) + " used today" +
                     (Session.ClockFrozen ? " (clock stopped)" : "");
    return {Centred(l1), Centred(l2)};
}

StatusPageText RemoteSoftware() {
    const auto& x = Caller();
    if (!x.EmsiSession) return {"No IEMSI session established.", ""};
    std::string software = x.EmsiSoftware.Str();
    std::string l1 = Fit("Remote is using " + software);
    std::string carried;
    // The last word of the software text is usually its serial number: it
    // moves to row 25; row 24 keeps the blank before it.
    if (software.find(' ') != std::string::npos) {
        size_t lastSpace = l1.rfind(' ');
        carried = l1.substr(lastSpace + 1);
        l1.resize(lastSpace + 1);
    }
    std::string requests = x.EmsiRequests.Str();
    std::string l2 = Fit("Serial number " + carried);
    l2 = At(l2, 79 - static_cast<int>(requests.size()), requests);
    return {l1, l2};
}

StatusPageText Blank() {
    return {"   ", "   "};
}
// Alt with a key of the keyboard's letter rows (Q to P, A to L, Z to M).
bool AltLetter(uint8_t scan) {
    return scan >= scan::AltQ && scan <= scan::AltM;
}

// The door's hot keys on their rows: the Alt keys after "ALT: " (on the
// second row under the first), then the other keys, each group two blanks
// from the next; the function keys' pages close the second row.
StatusPageText Help() {
    std::string rows[2] = {"ALT:", "    "};
    bool afterAltKey[2] = {false, false};
    for (const HotKey& key : Hooks.HotKeys) {
        int r = key.HelpRow == 2 ? 1 : 0;
        bool alt = AltLetter(key.Scan);
        rows[r] += afterAltKey[r] && !alt ? "  " : " ";
        rows[r] += key.Label;
        afterAltKey[r] = alt;
    }
    return {Fit(rows[0]), Fit(rows[1] + "  [F1]-[F7]=Extra Stats")};
}
StatusPageText Off() {
    return {"", ""};
}

using PageBuilder = StatusPageText (*)();
const PageBuilder Pages[StatusOff] = {CallerAndLine,
                                      PhonesAndDates,
                                      TransfersAndFlags,
                                      SystemAndEvent,
                                      MessagesAndLanguage,
                                      SessionSummary,
                                      RemoteSoftware,
                                      Blank,
                                      Help,
                                      Off};

}  // namespace

StatusPageText BuildStatusPage(int page) {
    if (page < 1 || page > StatusOff) return Off();
    return Pages[page - 1]();
}

std::string ClockMark() {
    return "[Time:" + TimeText(false, false) + "]";
}

int ComputeAge(const std::string& birthDate) {
    auto part = [&](size_t from) {
        return from < birthDate.size() ? TextToInt(std::string_view(birthDate).substr(from, 2)) : 0;
    };
    int32_t month = part(0);
    int32_t day = part(3);
    auto year = static_cast<uint8_t>(part(6));
    LocalDateTime today = GetLocalDateTime();
    if (year > 99 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    // Only the last two digits of the year are kept: the birth year is the
    // latest year with those digits that is not after this one, so a caller
    // born in 1971 is 55 in 2026, not 0.
    int born = today.Year - today.Year % 100 + year;
    if (born > today.Year) born -= 100;
    int age = today.Year - born - 1;
    if (today.Month > month || (today.Month == month && today.Day >= day)) ++age;
    if (age < 0) return 0;
    return age;
}

int ComputeAge() {
    return ComputeAge(Session.ExitInfo.BirthDate.Str());
}

}  // namespace door
