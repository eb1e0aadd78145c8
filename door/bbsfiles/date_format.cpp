// Dates in the caller's chosen format. The BBS keeps dates as MM-DD-YY; the
// control codes, the status line, the log and the chat capture show them
// through FormatDate, with the month name in the caller's language.
#include "door/bbsfiles/date_format.h"

#include <cstdint>
#include <string_view>

#include "door/bbsfiles/language_texts.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"

namespace door {

namespace {

// Characters first..first+count-1 (counted from 1) of s, as far as s has them.
std::string Piece(std::string_view s, size_t first, size_t count) {
    if (first > s.size()) return {};
    return std::string(s.substr(first - 1, count));
}

// The low byte of the number in the piece (not a number counts as 0).
uint8_t PieceValue(std::string_view s, size_t first) {
    return static_cast<uint8_t>(TextToInt(Piece(s, first, 2)));
}

}  // namespace

std::string FormatDate(const std::string& mmddyy, int format) {
    std::string_view date = std::string_view(mmddyy).substr(0, 8);
    uint8_t month = PieceValue(date, 1);
    uint8_t day = PieceValue(date, 4);
    uint8_t year = PieceValue(date, 7);
    if (month < 1 || month > 12 || day < 1 || day > 31 || year > 99) return "Invalid  ";

    auto chosen = static_cast<uint8_t>(format);
    if (chosen == 0) chosen = Session.ExitInfo.DateFormat;
    if (chosen < 1 || chosen > 4) chosen = 4;

    std::string mm = Piece(date, 1, 2);
    std::string dd = Piece(date, 4, 2);
    std::string yy = Piece(date, 7, 2);
    switch (chosen) {
        case 1:
            return dd + "-" + mm + "-" + yy + " ";
        case 2:
            return mm + "-" + dd + "-" + yy + " ";
        case 3:
            return yy + "-" + mm + "-" + dd + " ";
        default:
            // Day and the input's own separator, the month's name, separator and year.
            // A short text: a month name of 250 characters or more is cut.
            return (Piece(date, 4, 3) + GetLanguageText(383 + month) + Piece(date, 6, 3))
                .substr(0, 255);
    }
}

}  // namespace door
