// The control-code expander that the output pass runs on every character
// the AVATAR filter lets through. It collects backquote codes, ^K and ^F
// pairs and the two ^K collectors in the session record, carries out what
// acts by itself (colours, cursor moves, repeats, waits, the hang-up) and
// returns the text that stands for the rest.
#include "door/output/control_codes.h"

#include <algorithm>
#include <array>
#include <limits>

#include "door/bbsfiles/date_format.h"
#include "door/bbsfiles/language_texts.h"
#include "door/bbsfiles/log_records.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/line/fossil.h"
#include "door/line/key_reads.h"
#include "door/line/local_console.h"
#include "door/output/output_state.h"
#include "door/output/remote_encoding.h"
#include "door/platform/date_time.h"
#include "door/platform/dos_files.h"

namespace door {

namespace {

constexpr uint8_t CtrlA = 0x01, CtrlF = 0x06, CtrlG = 0x07, CtrlK = 0x0B, CtrlW = 0x17,
                  CtrlZ = 0x1A;
constexpr char Backquote = '`';
constexpr bool CodesEnabled = true;
constexpr size_t PendingLimit = sizeof(Output.PendingCode.Chars);

// Bytes the expander gives back unchanged whenever no code is under way.
constexpr std::array<bool, 256> StandsForItself = [] {
    std::array<bool, 256> table{};
    table.fill(true);
    for (uint8_t b : {CtrlA, CtrlF, CtrlG, CtrlK, CtrlW, CtrlZ, uint8_t(Backquote)})
        table[b] = false;
    return table;
}();

bool ExpanderIdle() {
    return Output.PendingCode.Empty() && Output.ColourDigits.Empty() &&
           Output.TextNumberDigits.Empty() && !Output.AfterCtrlK && !Output.AfterCtrlF;
}

template <size_t N>
void Append(ShortText<N>& text, char c) {
    if (text.Length < N) text.Chars[text.Length++] = c;
}

// -- Backquote codes --

// Whether c may stand next in a backquote code of length characters so far:
// the backquote, a code letter, then parameter characters (the colon among
// them completes the code).
bool FitsCode(size_t length, char c) {
    if (length == 0) return c == Backquote;
    if (length == 1) return IsBackquoteLetter(UpCaseChar(c));
    return IsBackquoteParameter(c);
}

// Whether c could belong to a code at all: anything else ends one at once.
bool CouldBelongToCode(char c) {
    char u = UpCaseChar(c);
    return IsBackquoteLetter(u) || IsBackquoteParameter(u) || u == Backquote;
}

// A number of a code's parameters: not a number counts as 0, and the value
// is taken to 16 bits. A value is relative when its text starts with a sign.
// As TextToInt, read straight from the parameter text, which has no blanks
// to trim and, at eight characters at most, no room to overflow.
int Number(std::string_view p) {
    size_t i = !p.empty() && (p[0] == '+' || p[0] == '-') ? 1 : 0;
    if (i == p.size()) return 0;
    int32_t value = 0;
    for (; i < p.size(); ++i) {
        if (p[i] < '0' || p[i] > '9') return 0;
        value = value * 10 + (p[i] - '0');
    }
    if (p[0] == '-') value = -value;
    return int16_t(uint16_t(value));
}
bool Relative(std::string_view p) {
    return !p.empty() && (p[0] == '+' || p[0] == '-');
}
// A position of G: relative to the current one when signed, at least 1.
int Position(std::string_view p, int current) {
    int v = Number(p);
    if (Relative(p)) v += current;
    return std::max(v, 1);
}

// The parameter text of G and D split at its first comma; without one the
// second part is empty and so counts as 0.
std::pair<std::string_view, std::string_view> SplitAtComma(std::string_view p) {
    size_t comma = p.find(',');
    if (comma == std::string_view::npos) return {p, {}};
    return {p.substr(0, comma), p.substr(comma + 1)};
}

// What the codes with more than one step do; values reach the operations
// as bytes (modulo 256), as the codes always had them.

// A plain-text caller has no colours, so neither side changes.
void SetAttribute(std::string_view p) {
    if (Session.AnsiMode || Session.AvatarMode) {
        Session.LocalAttr = uint8_t(Number(p));
        SyncRemoteAttr();
    }
}

void GotoColumn(std::string_view p) {
    int x = Relative(p) ? std::max(CursorColumn() + Number(p), 1) : Number(p);
    DoorGotoXY(uint8_t(x), CursorRow());
}

void GotoRow(std::string_view p) {
    int y = Relative(p) ? std::max(CursorRow() + Number(p), 1) : Number(p);
    DoorGotoXY(CursorColumn(), uint8_t(y));
}

void GotoPosition(std::string_view p) {
    auto [px, py] = SplitAtComma(p);
    int x = Position(px, CursorColumn());
    int y = Position(py, CursorRow());
    DoorGotoXY(uint8_t(x), uint8_t(y));
}

void RepeatCharacter(std::string_view p) {
    auto [pc, pn] = SplitAtComma(p);
    DoorRepeatChar(char(uint8_t(Number(pc))), uint8_t(Number(pn)));
}

// A backquote code: its letter (upper case) and what it does with its
// parameter text.
struct CodeLetter {
    char Letter;
    void (*CarryOut)(std::string_view p);
};

constexpr CodeLetter BackquoteCodes[] = {
    {'A', SetAttribute},
    {'B', [](std::string_view p) { DoorTextBackground(uint8_t(Number(p))); }},
    // Centring happens in the output pass, at the start of a chunk.
    {'C', [](std::string_view) {}},
    {'D', RepeatCharacter},
    {'F', [](std::string_view p) { DoorTextColor(uint8_t(Number(p))); }},
    {'G', GotoPosition},
    {'H', [](std::string_view) { DoorHighVideo(); }},
    {'L', [](std::string_view) { DoorLowVideo(); }},
    {'X', GotoColumn},
    {'Y', GotoRow},
};

void CarryOutCode(char letter, std::string_view p) {
    for (const CodeLetter& code : BackquoteCodes)
        if (code.Letter == letter) code.CarryOut(p);
}

// A code that breaks the rules is no error: it is shown as typed.
std::string AbortCode(std::string shown) {
    Output.PendingCode.Length = 0;
    if (shown == "``") shown = "`";
    return shown;
}

std::string BackquoteCode(char c) {
    ShortText<10>& code = Output.PendingCode;
    if (!CouldBelongToCode(c)) return AbortCode(code.Str() + c);
    // A code past its limit keeps its first characters; later ones that
    // could belong to it are dropped, and a colon still completes it.
    if (code.Length < PendingLimit) {
        bool valid = FitsCode(code.Length, c);
        code.Chars[code.Length++] = c;
        if (!valid) return AbortCode(code.Str());
    }
    if (c != ':') return {};
    std::string body = code.Str().substr(1);
    if (body.back() == ':') body.pop_back();
    // Emptied first: what the code writes is plain text to a nested pass.
    code.Length = 0;
    CarryOutCode(UpCaseChar(body[0]), std::string_view(body).substr(1));
    return {};
}

// A ^K or ^F letter: the text it stands for and, for some ^K letters, what
// it does on its own while the output acts. A letter without a row stands
// for nothing.
struct Letter {
    char Code;
    std::string (*Text)(const ExitInfoImage& e) = nullptr;
    void (*Act)() = nullptr;
};

// Whether every letter of a table has one row only, so that none is hidden.
template <size_t N>
constexpr bool LettersDistinct(const Letter (&rows)[N]) {
    for (size_t i = 0; i < N; ++i)
        for (size_t j = i + 1; j < N; ++j)
            if (rows[i].Code == rows[j].Code) return false;
    return true;
}

// The text of letter u of a table; act is false when the centring only
// measures the text.
template <size_t N>
std::string LetterText(const Letter (&rows)[N], char u, bool act) {
    for (const Letter& row : rows) {
        if (row.Code != u) continue;
        if (act && row.Act) row.Act();
        return row.Text ? row.Text(Session.ExitInfo) : std::string();
    }
    return {};
}

// -- ^K: system information --

// A file of the message base, read only and shared with other readers.
bool OpenMessageBaseFile(const char* name, DosFile& file) {
    std::string path = DirPath(Session.ConfigRa.MsgBasePath.Str()) + name;
    return file.Open(path, Access::Read, Sharing::DenyWrite) == 0;
}

void CloseChecked(DosFile& file) {
    if (int err = file.Close()) RunTimeFailure(err, file.FullPath());
}

// Word 0 (lowest message), 1 (highest) or 2 (count) of MsgInfo.Bbs.
std::string MessageInfoWord(int word) {
    DosFile file;
    if (!OpenMessageBaseFile("MsgInfo.Bbs", file)) return "0";
    uint8_t bytes[6];
    if (int err = file.ReadExact(bytes, sizeof bytes)) RunTimeFailure(err, file.FullPath());
    CloseChecked(file);
    return IntToText(bytes[2 * word] | bytes[2 * word + 1] << 8);
}

// The number of 1016-byte user records in Users.Bbs.
std::string UserCount() {
    constexpr uint64_t UserRecordSize = 1016;
    DosFile file;
    if (!OpenMessageBaseFile("Users.Bbs", file)) return "0";
    uint64_t size = 0;
    if (int err = file.Size(size)) RunTimeFailure(err, file.FullPath());
    CloseChecked(file);
    uint64_t records = size / UserRecordSize;
    return IntToText(int32_t(std::min<uint64_t>(records, std::numeric_limits<int32_t>::max())));
}

// Language texts 251 (Sunday) to 257 (Saturday) name the days.
std::string WeekdayName() {
    return GetLanguageText(251 + GetLocalDateTime().Weekday);
}

// The modem hangs up when DTR drops; the carrier watch ends the door.
void HangUpLine() {
    if (!Session.LocalMode) FossilSetDtr(false);
}

constexpr Letter SystemInfos[] = {
    {'1', [](auto& e) { return IntToText(e.MsgArea); }},
    {'2', [](auto& e) { return IntToText(e.FileArea); }},
    {'A', [](auto& e) { return IntToText(e.TotalCalls); }},
    // Another caller's name, as that caller typed it.
    {'B', [](auto& e) { return InertText(e.LastCaller.Str()); }},
    {'C', [](auto&) { return MessageInfoWord(2); }},
    {'D', [](auto&) { return MessageInfoWord(0); }},
    {'E', [](auto&) { return MessageInfoWord(1); }},
    {'F', [](auto& e) { return IntToText(e.NumberPages); }},
    {'G', [](auto&) { return WeekdayName(); }},
    {'H', [](auto&) { return UserCount(); }},
    {'I', [](auto&) { return TimeText(false, false); }},
    {'J', [](auto&) { return FormatDate(DateText(), 0); }},
    {'M', [](auto& e) { return IntToText(e.Elapsed); }},
    {'N', [](auto&) { return std::string("00"); }},
    {'O', [](auto& e) { return IntToText(e.TimeLimit); }},
    {'P', [](auto&) { return std::string("00"); }},
    {'R', [](auto& e) { return IntToText(e.Baud); }},
    {'S', [](auto&) { return WeekdayName().substr(0, 3); }},
    {'V', [](auto& e) { return e.EventStartTime.Str(); }},
    {'W', [](auto&) { return IntToText(Session.Node); }},
    {'X', nullptr, HangUpLine},
    {'[', nullptr, [] { Output.ColourDigits = "x"; }},
    {'\\', nullptr, DoorClrEol},
    {']', nullptr, [] { Output.TextNumberDigits = "x"; }},
};
static_assert(LettersDistinct(SystemInfos));

// -- ^F: the caller's record --

std::string YesNo(bool yes) {
    return GetLanguageText(yes ? 117 : 118);
}

bool Bit(uint8_t value, int bit) {
    return (value >> bit) & 1;
}

// Downloads per upload, the uploads counted one more. Taken in 64 bits so
// that no record can overflow it; a divisor of 0 (a damaged count of -1)
// gives 0 instead of stopping the door.
std::string Ratio(int32_t downloads, int32_t uploads) {
    int64_t divisor = int64_t(uploads) + 1;
    if (divisor == 0) return "0";
    int64_t ratio = int64_t(downloads) / divisor;
    return IntToText(int32_t(std::min<int64_t>(ratio, std::numeric_limits<int32_t>::max())));
}

// Texts the caller typed are shown inert, as the caller typed them.
constexpr Letter CallerFields[] = {
    {'A', [](auto& e) { return InertText(e.UserName.Str()); }},
    {'B', [](auto& e) { return InertText(e.Location.Str()); }},
    {'D', [](auto& e) { return InertText(e.DataPhone.Str()); }},
    {'E', [](auto& e) { return InertText(e.VoicePhone.Str()); }},
    {'F', [](auto& e) { return FormatDate(e.LastDate.Str(), 0); }},
    {'G', [](auto& e) { return e.LastTime.Str(); }},
    {'H', [](auto& e) { return FlagsText(e.Flags[0]); }},
    {'I', [](auto& e) { return FlagsText(e.Flags[1]); }},
    {'J', [](auto& e) { return FlagsText(e.Flags[2]); }},
    {'K', [](auto& e) { return FlagsText(e.Flags[3]); }},
    {'L', [](auto& e) { return IntToText(e.Credit); }},
    {'M', [](auto& e) { return IntToText(e.MsgsPosted); }},
    {'N', [](auto& e) { return IntToText(e.LastRead); }},
    {'O', [](auto& e) { return IntToText(e.Security); }},
    {'P', [](auto& e) { return IntToText(e.TimesCalled); }},
    {'Q', [](auto& e) { return IntToText(e.Uploads); }},
    {'R', [](auto& e) { return IntToText(e.UploadsK); }},
    {'S', [](auto& e) { return IntToText(e.Downloads); }},
    {'T', [](auto& e) { return IntToText(e.DownloadsK); }},
    {'U', [](auto& e) { return IntToText(e.Elapsed); }},
    {'V', [](auto& e) { return IntToText(e.ScreenLength); }},
    {'W', [](auto& e) { return InertText(FirstName(e.UserName.Str())); }},
    {'X', [](auto& e) { return YesNo(Bit(e.Attribute, 3)); }},
    {'Y', [](auto& e) { return YesNo(Bit(e.Attribute, 2)); }},
    {'Z', [](auto& e) { return YesNo(Bit(e.Attribute, 1)); }},
    {'0', [](auto& e) { return YesNo(Bit(e.Attribute, 6)); }},
    {'1', [](auto& e) { return YesNo(Bit(e.Attribute, 7)); }},
    {'2', [](auto& e) { return YesNo(Bit(e.Attribute2, 0)); }},
    {'3', [](auto& e) { return InertText(e.Handle.Str()); }},
    {'4', [](auto& e) { return FormatDate(e.FirstDate.Str(), 0); }},
    {'5', [](auto& e) { return FormatDate(e.BirthDate.Str(), 0); }},
    {'6', [](auto& e) { return FormatDate(e.SubDate.Str(), 0); }},
    {'8', [](auto& e) { return YesNo(Bit(e.Attribute2, 1)); }},
    {';', [](auto& e) { return YesNo(Bit(e.Attribute2, 2)); }},
    {'<', [](auto& e) { return GetLanguageText(476 + e.DateFormat); }},
    {'=', [](auto& e) { return YesNo(!e.ForwardTo.Empty()); }},
    {'>',
     [](auto& e) {
         return e.ForwardTo.Empty() ? GetLanguageText(489) : InertText(e.ForwardTo.Str());
     }},
    {'?', [](auto& e) { return Ratio(e.Downloads, e.Uploads); }},
    {'@', [](auto& e) { return Ratio(e.DownloadsK, e.UploadsK); }},
    {'[', [](auto& e) { return IntToText(e.DownloadLimit); }},
    {'\\', [](auto&) { return Session.LanguageName.Str(); }},
    {']', [](auto& e) { return e.Comment.Str(); }},
    {'$', [](auto& e) { return InertText(e.Address1.Str()); }},
    {'%', [](auto& e) { return InertText(e.Address2.Str()); }},
    {'&', [](auto& e) { return InertText(e.Address3.Str()); }},
    {'\'', [](auto& e) { return e.Sex <= 2 ? GetLanguageText(651 + e.Sex) : std::string(); }},
};
static_assert(LettersDistinct(CallerFields));

// -- The ^K collectors --

std::string TakeColourDigit(char c) {
    ShortText<3>& digits = Output.ColourDigits;
    Append(digits, UpCaseChar(c));
    if (digits.Length == 3) {
        Session.LocalAttr = HexValue(std::string_view(digits.Chars + 1, 2));
        digits.Length = 0;
        SyncRemoteAttr();
    }
    return {};
}

std::string TakeTextNumberDigit(char c) {
    ShortText<4>& digits = Output.TextNumberDigits;
    Append(digits, UpCaseChar(c));
    if (digits.Length < 4) return {};
    int number = TextToInt(std::string_view(digits.Chars + 1, 3));
    digits.Length = 0;
    return GetLanguageText(number);
}

}  // namespace

std::string ExpandOutputChar(uint8_t ch) {
    char c = char(ch);
    if (!Output.ColourDigits.Empty()) return TakeColourDigit(c);
    if (!Output.TextNumberDigits.Empty()) return TakeTextNumberDigit(c);
    if (Output.AfterCtrlK) {
        Output.AfterCtrlK = false;
        return LetterText(SystemInfos, UpCaseChar(c), true);
    }
    if (Output.AfterCtrlF) {
        Output.AfterCtrlF = false;
        return LetterText(CallerFields, UpCaseChar(c), true);
    }
    if (CodesEnabled && (c == Backquote || !Output.PendingCode.Empty())) return BackquoteCode(c);
    switch (ch) {
        case CtrlA:
            GetKeyFrom("\r");  // waits for Enter
            return {};
        case CtrlF:
            Output.AfterCtrlF = true;
            return {};
        case CtrlG:
            FossilSendByte(CtrlG);  // the caller's bell only
            return {};
        case CtrlK:
            Output.AfterCtrlK = true;
            return {};
        case CtrlW:
            DoorDelay(1000);  // a pause that keeps serving the session
            return {};
        case CtrlZ:
            return {};
        default:
            return std::string(1, c);
    }
}

bool IsOutputCode(uint8_t b) {
    return !StandsForItself[b];
}

size_t ExpandPlainRun(const uint8_t* bytes, size_t count) {
    if (!ExpanderIdle()) return 0;
    size_t i = 0;
    while (i < count && StandsForItself[bytes[i]]) ++i;
    return i;
}

size_t ExpandCodeRun(const uint8_t* bytes, size_t count) {
    if (!Output.ColourDigits.Empty() || !Output.TextNumberDigits.Empty() || Output.AfterCtrlK ||
        Output.AfterCtrlF)
        return 0;
    ShortText<10>& code = Output.PendingCode;
    size_t i = 0;
    for (; i < count; ++i) {
        char c = char(bytes[i]);
        // A colon completes the code; past the limit a character that could
        // belong to a code is dropped.
        bool takes = c != ':' && (code.Length < PendingLimit ? FitsCode(code.Length, c)
                                                             : CouldBelongToCode(c));
        if (!takes) break;
        if (code.Length < PendingLimit) code.Chars[code.Length++] = c;
    }
    return i;
}

bool IsBackquoteLetter(char upper) {
    for (const CodeLetter& code : BackquoteCodes)
        if (code.Letter == upper) return true;
    return false;
}

bool IsBackquoteParameter(char c) {
    return c == '+' || c == ',' || c == '-' || c == ':' || (c >= '0' && c <= '9');
}

std::string InfoCodeText(uint8_t code, uint8_t ch) {
    if (code == CtrlK) return LetterText(SystemInfos, UpCaseChar(char(ch)), false);
    if (code == CtrlF) return LetterText(CallerFields, UpCaseChar(char(ch)), false);
    return {};
}

std::string InertText(std::string_view typed) {
    std::string text(typed);
    for (char& c : text)
        if (uint8_t(c) < 32 || uint8_t(c) == 127) c = InertChar;
    return text;
}

}  // namespace door
