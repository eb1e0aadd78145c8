// The bulletin's own rules: LAST.CTL's numbers, the window of eight history
// records, the cuts and the defaults.
#include "bulletin/last_callers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/core/program_end.h"
#include "kiva/file.h"
#include "support/door_test.h"

namespace lastcallers {
namespace {

using door::test::BodyEnd;
using door::test::RunDoor;
using kiva::Access;
using kiva::File;
using kiva::Sharing;

// Feeds small control and history files to the bulletin's two readers inside RunDoor and compares
// the global Bulletin with what the bytes should give. A table of file contents drives
// ReadControlColours, each entry with its expected exit code and colours. The history tests
// assemble their bytes with Record and hand them to FillFrom, which runs FillCallerTable over
// them. Bulletin is shared by every run, so it is reset before each one; otherwise values from the
// run before could pass as results.
class LastCallersTest : public door::test::DoorTest {};

struct ControlCase {
    const char* Name;
    std::string Content;
    int Exit;  // 0: read; else the failure number
    // Compared only when Exit is 0; the zeros in failing cases are fillers.
    int16_t Normal, FirstTime;
};

TEST_F(LastCallersTest, ControlFileNumbers) {
    // Both numbers must fit -32768 to 32767, and leading zeros do not count towards size: 1500
    // zeros and a 9 read as 9. A bad character outranks the range, so forty 9s and an x give
    // ErrBadNumber, while 5000 sevens give ErrRange. The Ctrl-Z literals are split because a hex
    // escape would otherwise swallow the digits behind it.
    const ControlCase cases[] = {
        {"comments after numbers", "14 Colour of rows\r\n11 first time\r\n", 0, 14, 11},
        {"one line only", "14\r\n", 0, 14, 0},
        {"no line end at all", "9", 0, 9, 0},
        {"blank lines passed over", "\r\n\r\n  7\r\n\r\n\t9 x\r\n", 0, 7, 9},
        {"rest of line 1 ignored", "14 11\r\n3\r\n", 0, 14, 3},
        {"signs", "-5\n+3\n", 0, -5, 3},
        {"empty file", "", 0, 0, 0},
        {"Ctrl-Z before any number",
         "\x1A"
         "14\r\n",
         0, 0, 0},
        {"Ctrl-Z ends the second number",
         "12\r\n4\x1A"
         "5",
         0, 12, 4},
        {"bounds", "-32768\r\n32767", 0, -32768, 32767},
        {"comma is no separator", "14,11\r\n", door::ErrBadNumber, 0, 0},
        {"letters", "1x\r\n", door::ErrBadNumber, 0, 0},
        {"lone sign", "-\r\n", door::ErrBadNumber, 0, 0},
        {"out of range", "40000\r\n", door::ErrRange, 0, 0},
        {"second out of range", "1\r\n-32769\r\n", door::ErrRange, 0, 0},
        {"very long number", std::string(5000, '7'), door::ErrRange, 0, 0},
        {"leading zeros of any length", "000000000000000014\r\n-0000000000000000000011\r\n", 0, 14,
         -11},
        {"zeros past a read piece", std::string(1500, '0') + "9\r\n+" + std::string(700, '0') + "8",
         0, 9, 8},
        {"a letter after a long number", std::string(40, '9') + "x\r\n", door::ErrBadNumber, 0, 0},
        {"a letter far into the number", "1" + std::string(600, '0') + "z", door::ErrBadNumber, 0,
         0},
        {"long, just out of range", "-00000000000000000032769\r\n", door::ErrRange, 0, 0},
        {"long, at the bound", "1\r\n-000000000000000000032768\r\n", 0, 1, -32768},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Dir.Write("LAST.CTL", c.Content);
        Bulletin = BulletinState{};
        int code = RunDoor(
            [] {
                File control;
                // A failed ASSERT leaves only this lambda, so the checks after RunDoor still run.
                ASSERT_EQ(control.Open("LAST.CTL", Access::Read, Sharing::Compatibility), 0);
                ReadControlColours(control);
            },
            c.Exit != 0 ? BodyEnd::Early : BodyEnd::Reached);
        EXPECT_EQ(code, c.Exit);
        EXPECT_EQ(door::Failure.Failed, c.Exit != 0);
        if (c.Exit == 0) {
            EXPECT_EQ(Bulletin.NormalColour, c.Normal);
            EXPECT_EQ(Bulletin.FirstTimeColour, c.FirstTime);
        }
    }
}

// One 118-byte history record, built from the record's offsets.
std::string Record(const std::string& name, const std::string& location, uint16_t baud,
                   int32_t timesCalled, const std::string& on, const std::string& off) {
    std::string r(118, '\xEE');  // unused bytes and bytes past each length are noise
    // Stores a length byte at the offset and the characters right behind it. The text must fit its
    // field: a location of 25 fills bytes 74 to 98, just short of the baud rate at 99.
    auto text = [&](size_t offset, const std::string& t) {
        r[offset] = char(t.size());
        r.replace(offset + 1, t.size(), t);
    };
    text(1, name);
    text(73, location);
    // Low byte first: 2400 is 0x0960 and is stored as 60 09.
    r[99] = char(baud & 0xFF);
    r[100] = char(baud >> 8);
    // The unsigned cast keeps the bit pattern of negative counts: -70000 becomes 0xFFFEEE90,
    // stored as 90 EE FE FF.
    for (int i = 0; i < 4; ++i) r[101 + i] = char(uint32_t(timesCalled) >> (8 * i));
    text(105, on);
    text(111, off);
    return r;
}

std::string Numbered(int n) {
    return "Caller " + std::to_string(n);
}

void FillFrom(const std::string& bytes) {
    door::test::TempDir dir;
    dir.Write("LASTCALL.BBS", bytes);
    Bulletin = BulletinState{};
    int code = RunDoor([] {
        File history;
        ASSERT_EQ(history.Open("LASTCALL.BBS", Access::ReadWrite, Sharing::Compatibility), 0);
        FillCallerTable(history);
    });
    EXPECT_EQ(code, 0);
}

TEST_F(LastCallersTest, ReadsTheLastEightRecordsInFileOrder) {
    // Twenty records put the window's start at 20 - 8 + 1 = 13, so the rows show 13 to 20. Three
    // records fill rows 1 to 3 and leave five on defaults; eight is the edge where none is skipped
    // and none is missing.
    struct {
        int Records;
        int FirstShown;  // record number (from 1) in row 1; 0: rows start empty
    } cases[] = {{0, 0}, {3, 1}, {8, 1}, {20, 13}};
    for (auto c : cases) {
        SCOPED_TRACE(c.Records);
        std::string bytes;
        for (int n = 1; n <= c.Records; ++n)
            bytes += Record(Numbered(n), "Town", 2400, 5, "10:00", "10:30");
        FillFrom(bytes);
        int shown = c.Records < 8 ? c.Records : 8;
        for (int row = 0; row < 8; ++row) {
            const CallerRow& r = Bulletin.CallerTable[row];
            if (row < shown) {
                EXPECT_EQ(r.Name, Numbered(c.FirstShown + row));
                EXPECT_EQ(r.Baud, 2400);
            } else {
                EXPECT_EQ(r.Name, "NO USER AT THIS TIME");
                EXPECT_EQ(r.Location, "UNKNOWN LOCATION");
                EXPECT_EQ(r.LogOn, "00-00");
                EXPECT_EQ(r.LogOff, "00-00");
                EXPECT_EQ(r.Baud, 0);
            }
        }
    }
}

TEST_F(LastCallersTest, CutsAndDefaults) {
    // The table keeps 28 of these 35 characters, so the last seven must disappear.
    std::string name35 = "Theodric Almsworth-Penhallow Jr.XYZ";
    ASSERT_EQ(name35.size(), 35u);
    std::string bytes = Record(name35, std::string(25, 'L'), 19200, 70000, "12:34", "23:59") +
                        Record("", "", 0, 1, "", "") + Record("Ann", "Here", 300, -70000, "1", "2");
    // A length byte larger than the field (a damaged record) is held to it.
    bytes[118 * 2 + 73] = char(200);
    FillFrom(bytes);
    const CallerRow* t = Bulletin.CallerTable;
    EXPECT_EQ(t[0].Name, name35.substr(0, 28));
    EXPECT_EQ(t[0].Location, std::string(25, 'L'));
    EXPECT_EQ(t[0].Baud, 19200);
    EXPECT_EQ(t[0].TimesCalled, 70000);  // no range failure for a busy caller
    EXPECT_EQ(t[0].LogOn, "12:34");
    EXPECT_EQ(t[1].Name, "NO USER AT THIS TIME");
    EXPECT_EQ(t[1].Location, "UNKNOWN LOCATION");
    EXPECT_EQ(t[1].LogOn, "00-00");
    EXPECT_EQ(t[1].LogOff, "00-00");
    EXPECT_EQ(t[1].Baud, 0);
    // The count stays 1 although the name is empty: defaults replace single fields, not the whole
    // row.
    EXPECT_EQ(t[1].TimesCalled, 1);
    // Only the size is checked, since the 21 bytes after the four real characters are Record's
    // noise.
    EXPECT_EQ(t[2].Location.size(), 25u);
    EXPECT_EQ(t[2].TimesCalled, -70000);
}

// A log-on or log-off field counts only when it is "HH:MM"; anything else
// is no time and shows as the table's "00-00".
TEST_F(LastCallersTest, TimesAreTakenOnlyAsHoursAndMinutes) {
    // Digits are checked by position, not by value, so 99:99 passes. " 1:05" has the right length
    // but a blank where a digit belongs.
    const std::pair<std::string, std::string> cases[] = {
        {"12:34", "12:34"}, {"00:00", "00:00"},   {"99:99", "99:99"},
        {"1:05", "00-00"},  {"12-30", "00-00"},   {"12:3x", "00-00"},
        {" 1:05", "00-00"}, {"\x1B[8m", "00-00"}, {"\x01\x01\x01\x01\x01", "00-00"},
    };
    for (const auto& [time, shown] : cases) {
        FillFrom(Record("Ann", "Here", 300, 2, time, time));
        EXPECT_EQ(Bulletin.CallerTable[0].LogOn, shown) << time;
        EXPECT_EQ(Bulletin.CallerTable[0].LogOff, shown) << time;
    }
}

TEST_F(LastCallersTest, PartialRecordAtTheEndIsNeverRead) {
    std::string bytes;
    for (int n = 1; n <= 9; ++n) bytes += Record(Numbered(n), "Town", 2400, 5, "10:00", "10:30");
    // Fifty bytes still hold the complete name field in use, so a reader that took this piece for
    // a record would show Caller 10 in the last row. The file has 9 * 118 + 50 = 1112 bytes, which
    // is nine whole records, and the window therefore starts at record 2.
    bytes += Record(Numbered(10), "Town", 2400, 5, "10:00", "10:30").substr(0, 50);
    FillFrom(bytes);
    EXPECT_EQ(Bulletin.CallerTable[0].Name, Numbered(2));
    EXPECT_EQ(Bulletin.CallerTable[7].Name, Numbered(9));
}

}  // namespace
}  // namespace lastcallers
