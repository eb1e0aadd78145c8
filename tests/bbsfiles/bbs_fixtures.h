// Byte-by-byte builders for the BBS files the door reads: integers and short
// texts put at given offsets, LANGUAGE.RA records and .RAL text files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door::test {

inline void PutByte(std::string& bytes, size_t offset, uint8_t value) {
    bytes.at(offset) = static_cast<char>(value);
}

inline void PutWord(std::string& bytes, size_t offset, uint16_t value) {
    PutByte(bytes, offset, static_cast<uint8_t>(value));
    PutByte(bytes, offset + 1, static_cast<uint8_t>(value >> 8));
}

// A short text: its length byte, then its characters.
inline void PutText(std::string& bytes, size_t offset, std::string_view text) {
    PutByte(bytes, offset, static_cast<uint8_t>(text.size()));
    bytes.replace(offset + 1, text.size(), text);
}

// One 466-byte LANGUAGE.RA record; the unread bytes hold a filler.
inline std::string LanguageRaRecord(std::string_view name, std::string_view ralPath,
                                    std::string_view textPath = "") {
    std::string record(466, '\x55');
    PutText(record, 0, name);
    PutText(record, 22, ralPath);
    PutText(record, 144, textPath);
    return record;
}

// The position word for a file offset: offset = 255 * high + low + 1.
inline uint16_t PositionWord(size_t offset) {
    size_t high = (offset - 1) / 255;
    size_t low = (offset - 1) % 255;
    return static_cast<uint16_t>(high * 256 + low);
}

// A .RAL file: the count, one position word per text, then the texts, each
// followed by one byte that belongs to no text (`gap`); the last text runs
// to the end of the file.
inline std::string RalFile(const std::vector<std::string>& texts, char gap = '#') {
    std::string file(2 + 2 * texts.size(), '\0');
    PutWord(file, 0, static_cast<uint16_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        PutWord(file, 2 + 2 * i, PositionWord(file.size()));
        file += texts[i];
        if (i + 1 < texts.size()) file += gap;
    }
    return file;
}

// LASTCALL.BBS: the offsets of a 118-byte record, and one record built from them.
inline constexpr size_t HrLine = 0, HrName = 1, HrHandle = 37, HrLocation = 73, HrBaud = 99,
                        HrTimesCalled = 101, HrLogOn = 105, HrLogOff = 111, HrSize = 118;

inline std::string HistoryRecord(uint8_t line, std::string_view name, std::string_view alias,
                                 std::string_view location, uint16_t baud, int32_t times,
                                 std::string_view on, std::string_view off) {
    std::string bytes(HrSize, '\0');
    PutByte(bytes, HrLine, line);
    PutText(bytes, HrName, name);
    PutText(bytes, HrHandle, alias);
    PutText(bytes, HrLocation, location);
    PutWord(bytes, HrBaud, baud);
    PutWord(bytes, HrTimesCalled, uint16_t(times));
    PutWord(bytes, HrTimesCalled + 2, uint16_t(uint32_t(times) >> 16));
    PutText(bytes, HrLogOn, on);
    PutText(bytes, HrLogOff, off);
    return bytes;
}

}  // namespace door::test
