// Small operations on short texts (code page 437 bytes): numbers, padding,
// trimming, upper case, hexadecimal digits, date and time texts. Pure
// functions of their arguments (and the clock), used by every floor.
#include "door/core/text_helpers.h"

#include <algorithm>

#include "door/platform/date_time.h"

namespace door {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
// The longest short text.
constexpr int MaxText = 255;

// The letters of code page 437 above ASCII that have an upper-case form
// there, as DOS's upper case turns them; the others stay as they are.
struct CasePair {
    uint8_t Lower;
    uint8_t Upper;
};
constexpr CasePair UpperCasePairs[] = {
    {129, 154},  // u umlaut
    {130, 144},  // e acute
    {132, 142},  // a umlaut
    {134, 143},  // a ring
    {135, 128},  // c cedilla
    {145, 146},  // ae
    {148, 153},  // o umlaut
    {164, 165},  // n tilde
};

std::string TwoDigits(int n) {
    return PadLeftWith(IntToText(n), 2, '0');
}

}  // namespace

// Repeated division while the value is above 0: 0 and negatives give "0".
std::string IntToText(int32_t n) {
    if (n <= 0) return "0";
    char digits[10];
    char* end = digits + sizeof digits;
    char* p = end;
    while (n > 0) {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return std::string(p, end);
}

std::string CharString(char c, int count) {
    return std::string(static_cast<size_t>(std::clamp(count, 0, MaxText)), c);
}

std::string PadLeftWith(std::string_view s, int width, char c) {
    width = std::min(width, MaxText);
    if (static_cast<int>(s.size()) >= width) return std::string(s);
    return std::string(static_cast<size_t>(width) - s.size(), c) + std::string(s);
}

std::string PadLeft(std::string_view s, int width) {
    return PadLeftWith(s, width, ' ');
}

std::string PadRightWith(std::string_view s, int width, char c) {
    width = std::min(width, MaxText);
    if (static_cast<int>(s.size()) >= width) return std::string(s);
    return std::string(s) + std::string(static_cast<size_t>(width) - s.size(), c);
}

std::string PadRight(std::string_view s, int width) {
    return PadRightWith(s, width, ' ');
}

std::string DateText() {
    LocalDateTime now = GetLocalDateTime();
    return TwoDigits(now.Month) + "-" + TwoDigits(now.Day) + "-" + TwoDigits(now.Year % 100);
}

std::string TimeText(bool seconds, bool hundredths) {
    LocalDateTime now = GetLocalDateTime();
    std::string text = TwoDigits(now.Hour) + ":" + TwoDigits(now.Minute);
    if (seconds) text += ":" + TwoDigits(now.Second);
    if (hundredths) text += "." + TwoDigits(now.Hundredths);
    return text;
}

char LastChar(std::string_view s) {
    return s.empty() ? '\0' : s.back();
}

bool IsBlank(char c) {
    auto b = static_cast<uint8_t>(c);
    return b == 0 || b == 9 || b == 32 || b == 255;
}

std::string TrimLeft(std::string_view s) {
    size_t start = 0;
    while (start < s.size() && IsBlank(s[start])) ++start;
    return std::string(s.substr(start));
}

std::string TrimRight(std::string_view s) {
    size_t end = s.size();
    while (end > 0 && IsBlank(s[end - 1])) --end;
    return std::string(s.substr(0, end));
}

std::string Trim(std::string_view s) {
    return TrimLeft(TrimRight(s));
}

// A directory prefix ready for a file name. A path that already ends in a
// separator (also "/", as Linux sysops write RA=/srv/ra/) or a drive is kept.
std::string DirPath(std::string_view s) {
    std::string path = Trim(s);
    char last = LastChar(path);
    if (path.empty() || last == ':' || last == '\\' || last == '/') return path;
    return path + '\\';
}

char UpCaseChar(char c) {
    auto b = static_cast<uint8_t>(c);
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
    for (const CasePair& pair : UpperCasePairs)
        if (pair.Lower == b) return static_cast<char>(pair.Upper);
    return c;
}

std::string UpCaseText(std::string_view s) {
    std::string text(s);
    for (char& c : text) c = UpCaseChar(c);
    return text;
}

std::string FirstName(const std::string& name) {
    return name.substr(0, name.find(' '));
}

// A decimal number with an optional sign and nothing else; any other text,
// and a number outside 32 bits, gives 0.
int32_t TextToInt(std::string_view s) {
    std::string text = Trim(s);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return 0;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{INT32_MAX} + 1) return 0;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return 0;
    return static_cast<int32_t>(value);
}

std::string HexByte(uint8_t b) {
    return {HexDigits[b >> 4], HexDigits[b & 0x0F]};
}

// Every hexadecimal digit shifts in; other characters are skipped, so only
// the last two digits count.
uint8_t HexValue(std::string_view s) {
    uint8_t value = 0;
    for (char c : UpCaseText(s)) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            continue;
        }
        value = static_cast<uint8_t>(value * 16 + digit);
    }
    return value;
}

}  // namespace door
