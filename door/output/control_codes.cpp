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

// Values reach the operations as bytes (modulo 256), as the codes always had them.
void CarryOutCode(char letter, std::string_view p) {
    switch (letter) {
        case 'A':
            // A plain-text caller has no colours, so neither side changes.
            if (Session.AnsiMode || Session.AvatarMode) {
                Session.LocalAttr = uint8_t(Number(p));
                SyncRemoteAttr();
            }
            break;
        case 'B':
            DoorTextBackground(uint8_t(Number(p)));
            break;
        case 'F':
            DoorTextColor(uint8_t(Number(p)));
            break;
        case 'H':
            DoorHighVideo();
            break;
        case 'L':
            DoorLowVideo();
            break;
        case 'X': {
            int x = Relative(p) ? std::max(CursorColumn() + Number(p), 1) : Number(p);
            DoorGotoXY(uint8_t(x), CursorRow());
            break;
        }
        case 'Y': {
            int y = Relative(p) ? std::max(CursorRow() + Number(p), 1) : Number(p);
            DoorGotoXY(CursorColumn(), uint8_t(y));
            break;
        }
        case 'G': {
            auto [px, py] = SplitAtComma(p);
            int x = Position(px, CursorColumn());
            int y = Position(py, CursorRow());
            DoorGotoXY(uint8_t(x), uint8_t(y));
            break;
        }
        case 'D': {
            auto [pc, pn] = SplitAtComma(p);
            DoorRepeatChar(char(uint8_t(Number(pc))), uint8_t(Number(pn)));
            break;
        }
        default:  // C: centring happens in the output pass, at the start of a chunk
            break;
    }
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

// -- ^K: system information --

// A file of the message base, read only and shared with other readers.
bool OpenMessageBaseFile(const char* name, DosFile& file) {
    std::string path = DirPath(Session.ConfigRa.MsgBasePath.Str()) + name;
    return file.Open(path, Access::Read, Sharing::DenyWrite) == 0;
}

void CloseChecked(DosFile& file) {
    if (int err = file.Close()) RunTimeFailure(err);
}

// Word 0 (lowest message), 1 (highest) or 2 (count) of MsgInfo.Bbs.
std::string MessageInfoWord(int word) {
    DosFile file;
    if (!OpenMessageBaseFile("MsgInfo.Bbs", file)) return "0";
    uint8_t bytes[6];
    if (int err = file.ReadExact(bytes, sizeof bytes)) RunTimeFailure(err);
    CloseChecked(file);
    return IntToText(bytes[2 * word] | bytes[2 * word + 1] << 8);
}

// The number of 1016-byte user records in Users.Bbs.
std::string UserCount() {
    constexpr uint64_t UserRecordSize = 1016;
    DosFile file;
    if (!OpenMessageBaseFile("Users.Bbs", file)) return "0";
    uint64_t size = 0;
    if (int err = file.Size(size)) RunTimeFailure(err);
    CloseChecked(file);
    uint64_t records = size / UserRecordSize;
    return IntToText(int32_t(std::min<uint64_t>(records, std::numeric_limits<int32_t>::max())));
}

// Language texts 251 (Sunday) to 257 (Saturday) name the days.
std::string WeekdayName() {
    return GetLanguageText(251 + GetLocalDateTime().Weekday);
}

// act is false when the centring only measures the text: then the codes
// that act by themselves do nothing.
std::string SystemInfo(char u, bool act) {
    const ExitInfoImage& e = Session.ExitInfo;
    switch (u) {
        case '1':
            return IntToText(e.MsgArea);
        case '2':
            return IntToText(e.FileArea);
        case 'A':
            return IntToText(e.TotalCalls);
        case 'B':
            // Another caller's name, as that caller typed it.
            return InertText(e.LastCaller.Str());
        case 'C':
            return MessageInfoWord(2);
        case 'D':
            return MessageInfoWord(0);
        case 'E':
            return MessageInfoWord(1);
        case 'F':
            return IntToText(e.NumberPages);
        case 'G':
            return WeekdayName();
        case 'H':
            return UserCount();
        case 'I':
            return TimeText(false, false);
        case 'J':
            return FormatDate(DateText(), 0);
        case 'M':
            return IntToText(e.Elapsed);
        case 'N':
        case 'P':
            return "00";
        case 'O':
            return IntToText(e.TimeLimit);
        case 'R':
            return IntToText(e.Baud);
        case 'S':
            return WeekdayName().substr(0, 3);
        case 'V':
            return e.EventStartTime.Str();
        case 'W':
            return IntToText(Session.Node);
        case 'X':
            // The modem hangs up when DTR drops; the carrier watch ends the door.
            if (act && !Session.LocalMode) FossilSetDtr(false);
            return {};
        case '[':
            if (act) Output.ColourDigits = "x";
            return {};
        case '\\':
            if (act) DoorClrEol();
            return {};
        case ']':
            if (act) Output.TextNumberDigits = "x";
            return {};
        default:
            return {};
    }
}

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
std::string CallerField(char u) {
    const ExitInfoImage& e = Session.ExitInfo;
    switch (u) {
        case 'A':
            return InertText(e.UserName.Str());
        case 'B':
            return InertText(e.Location.Str());
        case 'D':
            return InertText(e.DataPhone.Str());
        case 'E':
            return InertText(e.VoicePhone.Str());
        case 'F':
            return FormatDate(e.LastDate.Str(), 0);
        case 'G':
            return e.LastTime.Str();
        case 'H':
        case 'I':
        case 'J':
        case 'K':
            return FlagsText(e.Flags[u - 'H']);
        case 'L':
            return IntToText(e.Credit);
        case 'M':
            return IntToText(e.MsgsPosted);
        case 'N':
            return IntToText(e.LastRead);
        case 'O':
            return IntToText(e.Security);
        case 'P':
            return IntToText(e.TimesCalled);
        case 'Q':
            return IntToText(e.Uploads);
        case 'R':
            return IntToText(e.UploadsK);
        case 'S':
            return IntToText(e.Downloads);
        case 'T':
            return IntToText(e.DownloadsK);
        case 'U':
            return IntToText(e.Elapsed);
        case 'V':
            return IntToText(e.ScreenLength);
        case 'W':
            return InertText(FirstName(e.UserName.Str()));
        case 'X':
            return YesNo(Bit(e.Attribute, 3));
        case 'Y':
            return YesNo(Bit(e.Attribute, 2));
        case 'Z':
            return YesNo(Bit(e.Attribute, 1));
        case '0':
            return YesNo(Bit(e.Attribute, 6));
        case '1':
            return YesNo(Bit(e.Attribute, 7));
        case '2':
            return YesNo(Bit(e.Attribute2, 0));
        case '3':
            return InertText(e.Handle.Str());
        case '4':
            return FormatDate(e.FirstDate.Str(), 0);
        case '5':
            return FormatDate(e.BirthDate.Str(), 0);
        case '6':
            return FormatDate(e.SubDate.Str(), 0);
        case '8':
            return YesNo(Bit(e.Attribute2, 1));
        case ';':
            return YesNo(Bit(e.Attribute2, 2));
        case '<':
            return GetLanguageText(476 + e.DateFormat);
        case '=':
            return YesNo(!e.ForwardTo.Empty());
        case '>':
            return e.ForwardTo.Empty() ? GetLanguageText(489) : InertText(e.ForwardTo.Str());
        case '?':
            return Ratio(e.Downloads, e.Uploads);
        case '@':
            return Ratio(e.DownloadsK, e.UploadsK);
        case '[':
            return IntToText(e.DownloadLimit);
        case '\\':
            return Session.LanguageName.Str();
        case ']':
            return e.Comment.Str();
        case '$':
            return InertText(e.Address1.Str());
        case '%':
            return InertText(e.Address2.Str());
        case '&':
            return InertText(e.Address3.Str());
        case '\'':
            if (e.Sex <= 2) return GetLanguageText(651 + e.Sex);
            return {};
        default:
            return {};
    }
}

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
        return SystemInfo(UpCaseChar(c), true);
    }
    if (Output.AfterCtrlF) {
        Output.AfterCtrlF = false;
        return CallerField(UpCaseChar(c));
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
    char u = upper;
    return (u >= 'A' && u <= 'D') || (u >= 'F' && u <= 'H') || u == 'L' || u == 'X' || u == 'Y';
}

bool IsBackquoteParameter(char c) {
    return c == '+' || c == ',' || c == '-' || c == ':' || (c >= '0' && c <= '9');
}

std::string InfoCodeText(uint8_t code, uint8_t ch) {
    if (code == CtrlK) return SystemInfo(UpCaseChar(char(ch)), false);
    if (code == CtrlF) return CallerField(UpCaseChar(char(ch)));
    return {};
}

std::string InertText(std::string_view typed) {
    std::string text(typed);
    for (char& c : text)
        if (uint8_t(c) < 32 || uint8_t(c) == 127) c = InertChar;
    return text;
}

}  // namespace door
