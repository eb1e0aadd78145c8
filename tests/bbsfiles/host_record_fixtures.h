// Byte-by-byte builders of the hosts' own records of their callers, from the
// layouts the hosts' sources give: Magicka's last10v2.dat (src/bbs.c),
// Mystic's callers.dat (bbs_common.pas, 1.10 source), Maximus NG's
// callers.bbs (callinfo.h), WWIV's laston.txt (bbs/lilo.cpp) and
// Synchronet's logon.jsonl (exec/logon.js) and MMDDYY.lol (logout.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "bbsfiles/bbs_fixtures.h"

namespace door::test {

// 2023-11-14 22:13:20 UTC, and the log-on of caller n: n minutes later.
inline constexpr int64_t BaseTime = 1700000000;
inline int64_t CallTime(int n) {
    return BaseTime + 60 * int64_t(n);
}
// The UTC clock of caller n, as the readers give it with TZ=UTC.
inline std::string CallClock(int n) {
    int minutes = (22 * 60 + 13 + n) % 1440;
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return text;
}

inline void PutNumber(std::string& bytes, size_t offset, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) PutByte(bytes, offset + i, uint8_t(value >> (8 * i)));
}

inline void PutNulText(std::string& bytes, size_t offset, std::string_view text) {
    bytes.replace(offset, text.size(), text);
}

// DOS date and time words of a day in 2023-11-14 and a minute of that day.
inline uint16_t DosDate(int year, int month, int day) {
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}
inline uint16_t DosTime(int hour, int minute, int second) {
    return uint16_t(hour << 11 | minute << 5 | second / 2);
}

// Magicka: 0 name (17), 17 location (33), 50 log-on (8), 58 calls (4).
inline std::string MagickaRecord(std::string_view name, std::string_view location, int64_t on,
                                 uint32_t calls, size_t size = 62) {
    std::string record(size, '\0');
    PutNulText(record, 0, name.substr(0, 17));
    PutNulText(record, 17, location.substr(0, 33));
    PutNumber(record, 50, uint64_t(on), 8);
    if (size == 62) PutNumber(record, 58, calls, 4);
    return record;
}

// Mystic 1.10: 0 time word, 2 date word, 4 new user, 5 IP String[15],
// 21 host String[50], 72 node, 73 call number, 77 handle String[30],
// 108 city String[25]; 896 bytes.
inline std::string MysticRecord(std::string_view handle, std::string_view city, uint16_t date,
                                uint16_t time, bool newUser, uint8_t node, uint32_t callNumber) {
    std::string record(896, '\0');
    PutWord(record, 0, time);
    PutWord(record, 2, date);
    PutByte(record, 4, newUser ? 1 : 0);
    PutText(record, 5, "10.0.0.1");
    PutText(record, 21, "caller.example");
    PutByte(record, 72, node);
    PutNumber(record, 73, callNumber, 4);
    PutText(record, 77, handle.substr(0, 30));
    PutText(record, 108, city.substr(0, 25));
    return record;
}

// Maximus NG: 0 name (36), 36 city (36), 72 log-on stamp, 76 log-off
// stamp (date word, then time word), 80 node, 82 flags; 128 bytes.
inline constexpr uint16_t MaxLoggedOn = 0x8000, MaxLostCarrier = 0x0001;
inline std::string MaximusRecord(std::string_view name, std::string_view city, uint16_t date,
                                 uint16_t on, uint16_t off, uint16_t node, uint16_t flags) {
    std::string record(128, '\0');
    PutNulText(record, 0, name.substr(0, 36));
    PutNulText(record, 36, city.substr(0, 36));
    PutWord(record, 72, date);
    PutWord(record, 74, on);
    PutWord(record, 76, date);
    PutWord(record, 78, off);
    PutWord(record, 80, node);
    PutWord(record, 82, flags);
    return record;
}

inline std::string Padded(std::string_view text, size_t width) {
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    return field;
}

// WWIV, default: "|#1%-6ld %-25.25s %-10.10s %-5.5s %-5.5s %-20.20s %2d".
inline std::string WwivLine(long number, std::string_view name, std::string_view language,
                            std::string_view clock, std::string_view date, std::string_view speed,
                            int today) {
    char calls[16];
    std::snprintf(calls, sizeof calls, "%2d", today);
    return "|#1" + Padded(std::to_string(number), 6) + ' ' + Padded(name, 25) + ' ' +
           Padded(language, 10) + ' ' + Padded(clock, 5) + ' ' + Padded(date, 5) + ' ' +
           Padded(speed, 20) + ' ' + calls;
}

// WWIV, SHOW_CITY_ST: "|#1%-6ld %-25.25s %-5.5s %-5.5s %-15.15s %-2.2s %-3.3s %-8.8s %2d".
inline std::string WwivCityLine(long number, std::string_view name, std::string_view clock,
                                std::string_view date, std::string_view city,
                                std::string_view state, std::string_view country,
                                std::string_view speed, int today) {
    char calls[16];
    std::snprintf(calls, sizeof calls, "%2d", today);
    return "|#1" + Padded(std::to_string(number), 6) + ' ' + Padded(name, 25) + ' ' +
           Padded(clock, 5) + ' ' + Padded(date, 5) + ' ' + Padded(city, 15) + ' ' +
           Padded(state, 2) + ' ' + Padded(country, 3) + ' ' + Padded(speed, 8) + ' ' + calls;
}

// Synchronet: one logon.jsonl line; node as JSON ("3" or "\"Web\"").
inline std::string SynchronetLine(int64_t time, std::string_view alias, std::string_view location,
                                  std::string_view node, std::string_view protocol = "Telnet",
                                  bool web = false) {
    std::string line = "{\"time\":" + std::to_string(time) + ",\"protocol\":\"" +
                       std::string(protocol) + "\",\"user\":{\"alias\":\"" + std::string(alias) +
                       "\",\"location\":\"" + std::string(location) +
                       "\",\"stats\":{\"logons_today\":1}},\"node\":" + std::string(node);
    if (!web) line += ",\"total\":1234";
    return line + ",\"terminal\":{\"type\":\"ANSI\"}}\n";
}

// Synchronet's .lol line: "%-25.25s %-2u %-8.8s HH:MM HH:MM %3u %2u %2u %2u %2u %2u %2u" CR LF.
inline std::string LolLine(std::string_view alias, unsigned node, std::string_view connection,
                           std::string_view on, std::string_view off) {
    char rest[96];
    std::snprintf(rest, sizeof rest, " %-2u %-8.8s %s %s %3u %2u %2u %2u %2u %2u %2u\r\n", node,
                  std::string(connection).c_str(), std::string(on).c_str(),
                  std::string(off).c_str(), 12u, 0u, 0u, 1u, 0u, 0u, 0u);
    return Padded(alias, 25) + rest;
}

}  // namespace door::test
