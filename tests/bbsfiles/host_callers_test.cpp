// The readers of the hosts' own records of their callers, each on fixtures
// built byte by byte from the host's layout: fewer callers than the table,
// more (the newest eight, oldest first), empty fields, long and high-CP437
// names, each host's oddities, and bad records (truncated, of the wrong
// size, absurd times, garbage), which give what whole records there are
// and a remark naming what was passed over.
#include "door/bbsfiles/host_callers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbsfiles/host_record_fixtures.h"
#include "support/door_test.h"

namespace door {
namespace {

using namespace door::test;

// A row as "name|location|on|off|speed|first|line|still".
std::string RowText(const HostCaller& c) {
    return c.Name + "|" + c.Location + "|" + c.LogOn + "|" + c.LogOff + "|" + c.Speed + "|" +
           (c.FirstCall ? "new" : "") + "|" + (c.Line ? std::to_string(c.Line) : "") +
           (c.StillOn ? "|on" : "");
}

// The order and number of callers carry over, so comparing two such lists checks the text, the
// order and the limit of eight at once.
std::vector<std::string> Rows(const HostCallers& read) {
    std::vector<std::string> rows;
    for (const HostCaller& c : read.Callers) rows.push_back(RowText(c));
    return rows;
}

// One row of the table: Write fills an empty directory, the reader runs on it as Kind, and its
// callers must equal Expected byte for byte.
struct Case {
    const char* What;
    HostRecordKind Kind;
    std::function<void(const TempDir&)> Write;
    std::vector<std::string> Expected;
    const char* Remark = "";  // a part of the remark, or "" for none
};

// Both ends are included, and nothing is put between the pieces, so a text record must bring its
// own line end.
std::string Repeat(const std::function<std::string(int)>& one, int from, int to) {
    std::string all;
    for (int n = from; n <= to; ++n) all += one(n);
    return all;
}

std::string Name(int n) {
    return "Caller " + std::to_string(n);
}

// The expected side of Repeat, also with both ends included. Of callers 1 to 10 the newest eight
// start at 10 - 8 + 1 = 3, hence Expect(3, 10, ...).
std::vector<std::string> Expect(int from, int to, const std::function<std::string(int)>& row) {
    std::vector<std::string> rows;
    for (int n = from; n <= to; ++n) rows.push_back(row(n));
    return rows;
}

// The Mystic and Maximus fixtures take the date and the time as two packed values, so one shared
// date serves them all.
const uint16_t Day = DosDate(2023, 11, 14);
// Caller n logs on n % 40 minutes after 22:13, which MysticRow expects as CallClock(n % 40). The
// remainder keeps the minute at 52 or below, so the hour stays 22. Caller 2 alone is a first call,
// and the lines go round from 1 to 4.
std::string MysticOf(int n) {
    return MysticRecord(Name(n), "Town " + std::to_string(n), Day, DosTime(22, 13 + n % 40, 20),
                        n == 2, uint8_t(n % 4 + 1), uint32_t(1000 + n));
}
// Has to change together with MysticOf. Caller 2 gives "Caller 2|Town 2|22:15|||new|3", with
// log-off and speed left empty.
std::string MysticRow(int n) {
    return Name(n) + "|Town " + std::to_string(n) + "|" + CallClock(n % 40) + "|||" +
           (n == 2 ? "new" : "") + "|" + std::to_string(n % 4 + 1);
}

// Ten bytes, none of them the bar that RowText puts between fields. The length counts in a Mystic
// case below, where these ten and fifteen zero bytes make up a field of 25.
const std::string HighName = "\x80\x9A\xE1\xFE\xFF\xB0\xDB Z\xE9";  // CP437 high bytes

// Runs inside the test body, after SetUp has set the time zone. The expected rows are worked out
// here, while each Write runs later, when its case comes up.
std::vector<Case> Cases() {
    return {
        {"Magicka, fewer than eight",
         HostRecordKind::Magicka,
         [](const TempDir& d) {
             // Of the last arguments 1, 7 and 2 only the 1 gives "new". The third record has
             // neither name nor location and still yields a row, as its time is good.
             d.Write("last10v2.dat", MagickaRecord("Ann", "Oslo", CallTime(1), 1) +
                                         MagickaRecord("Bo", "Rome", CallTime(2), 7) +
                                         MagickaRecord("", "", CallTime(3), 2));
         },
         {"Ann|Oslo|" + CallClock(1) + "|||new|", "Bo|Rome|" + CallClock(2) + "||||",
          "||" + CallClock(3) + "||||"}},
        {"Magicka, ten: the newest eight, oldest first", HostRecordKind::Magicka,
         [](const TempDir& d) {
             // Ten records are two more than are wanted, so callers 1 and 2 drop out and the rest
             // keep the order of the file.
             d.Write(
                 "last10v2.dat",
                 Repeat([](int n) { return MagickaRecord(Name(n), "T", CallTime(n), 5); }, 1, 10));
         },
         Expect(3, 10, [](int n) { return Name(n) + "|T|" + CallClock(n) + "||||"; })},
        {"Magicka, names filling their fields, high bytes",
         HostRecordKind::Magicka,
         [](const TempDir& d) {
             // The 19 letters come back as 17 and the 40 shade bytes as 33, so a text that fills
             // its field must end there and not run on into the next one.
             d.Write("last10v2.dat",
                     MagickaRecord("ABCDEFGHIJKLMNOPQRS", std::string(40, '\xB1'), CallTime(1), 1) +
                         MagickaRecord(HighName, "x", CallTime(2), 3));
         },
         {"ABCDEFGHIJKLMNOPQ|" + std::string(33, '\xB1') + "|" + CallClock(1) + "|||new|",
          HighName + "|x|" + CallClock(2) + "||||"}},
        {"Magicka, the older 58-byte last10.dat",
         HostRecordKind::Magicka,
         [](const TempDir& d) {
             // With no last10v2.dat in the directory the reader has to turn to last10.dat and step
             // by 58 bytes. A wrong step would already spoil the second record.
             d.Write("last10.dat", MagickaRecord("Old", "Here", CallTime(4), 0, 58) +
                                       MagickaRecord("Older", "There", CallTime(5), 0, 58));
         },
         {"Old|Here|" + CallClock(4) + "||||", "Older|There|" + CallClock(5) + "||||"}},
        {"Magicka, absurd times and a torn end",
         HostRecordKind::Magicka,
         [](const TempDir& d) {
             // 100 seconds falls in 1970 and 5000000000 in 2128, outside the years the remark
             // names. Both callers stay in the list with an empty clock, while the ten loose
             // digits give no row and are counted in the remark.
             d.Write("last10v2.dat", MagickaRecord("Early", "", 100, 2) +
                                         MagickaRecord("Late", "", 5000000000, 2) +
                                         MagickaRecord("Fine", "", CallTime(1), 2) + "0123456789");
         },
         {"Early||||||", "Late||||||", "Fine||" + CallClock(1) + "||||"},
         "2 records with a time before 1980 or after 2100; 10 bytes at its end are no whole "
         "record"},

        {"Mystic, fewer than eight", HostRecordKind::Mystic,
         [](const TempDir& d) { d.Write("callers.dat", Repeat(MysticOf, 1, 3)); },
         Expect(1, 3, MysticRow)},
        {"Mystic, ten: the newest eight", HostRecordKind::Mystic,
         [](const TempDir& d) { d.Write("callers.dat", Repeat(MysticOf, 1, 10)); },
         Expect(3, 10, MysticRow)},
        {"Mystic, read while it shifts: a record half moved, one caught twice",
         HostRecordKind::Mystic,
         [](const TempDir& d) {
             // Each record moves one place down over the one before: the
             // fifth place holds the start of caller 6 over the rest of 5.
             std::string torn = MysticOf(6).substr(0, 108) + MysticOf(5).substr(108);
             // The file holds ten places: callers 2 to 5, the torn one, then 6 to 10. The torn
             // place must not use up one of the eight, so the reader has to go one place further
             // back, to caller 3.
             d.Write("callers.dat", Repeat(MysticOf, 2, 5) + torn + Repeat(MysticOf, 6, 10));
         },
         Expect(3, 10, MysticRow), "a record caught while Mystic moved it"},
        {"Mystic, read while it shifts: a record moved and not yet written over",
         HostRecordKind::Mystic,
         [](const TempDir& d) {
             // Caller 6 stands in two neighbouring places and must be listed once, which again
             // makes room for caller 3. Nothing is lost this way, so this case expects no remark.
             d.Write("callers.dat", Repeat(MysticOf, 2, 6) + Repeat(MysticOf, 6, 10));
         },
         Expect(3, 10, MysticRow)},
        {"Mystic, long and high names, a length byte past its field, no date",
         HostRecordKind::Mystic,
         [](const TempDir& d) {
             // With 250 as its length the city is cut to the field's 25 bytes: the ten of HighName
             // and the fifteen zero bytes after them. The zero date and time leave the clock empty
             // and are remarked on, but the caller stays.
             std::string record =
                 MysticRecord(std::string(30, '\xDB'), HighName, 0, 0, false, 1, 1);
             PutByte(record, 108, 250);  // the city's length byte, past its 25
             d.Write("callers.dat",
                     record + MysticRecord(HighName, "", Day, DosTime(9, 5, 0), true, 2, 2));
         },
         {std::string(30, '\xDB') + "|" + HighName + std::string(15, '\0') + "|||||1",
          HighName + "||09:05|||new|2"},
         "1 records with no real log-on date and time"},

        {"Maximus, only the records marked logged on",
         HostRecordKind::Maximus,
         [](const TempDir& d) {
             // Bo has both flags and is listed; Ghost has neither and Dropped only the lost
             // carrier, so both are left out without a remark. A log-off at 09:45:58 shows as
             // 09:45, the seconds being cut and not rounded.
             d.Write("callers.bbs",
                     MaximusRecord("Ann", "Oslo", Day, DosTime(8, 0, 0), DosTime(8, 20, 0), 1,
                                   MaxLoggedOn) +
                         MaximusRecord("Ghost", "Nowhere", Day, DosTime(8, 30, 0),
                                       DosTime(8, 31, 0), 2, 0) +
                         MaximusRecord("Bo", "Rome", Day, DosTime(9, 0, 0), DosTime(9, 45, 58), 2,
                                       MaxLoggedOn | MaxLostCarrier) +
                         MaximusRecord("Dropped", "", Day, DosTime(9, 50, 0), DosTime(9, 51, 0), 3,
                                       MaxLostCarrier));
         },
         {"Ann|Oslo|08:00|08:20|||1", "Bo|Rome|09:00|09:45|||2"}},
        {"Maximus, twenty: the newest eight; a name filling its 36 bytes", HostRecordKind::Maximus,
         [](const TempDir& d) {
             // Caller n is on from 10:n to 11:n; with n at most 20 the minutes stay valid.
             d.Write("callers.bbs", Repeat(
                                        [](int n) {
                                            // The newest caller's name leaves no byte of its field
                                            // free for a closing zero, so the reader must stop at
                                            // the field's end.
                                            std::string name =
                                                n == 20 ? std::string(36, 'N') : Name(n);
                                            return MaximusRecord(name, "C", Day, DosTime(10, n, 0),
                                                                 DosTime(11, n, 0), 1, MaxLoggedOn);
                                        },
                                        1, 20));
         },
         [] {
             // Callers 13 to 20 are the last eight of twenty; caller 13 was on from 10:13 to
             // 11:13.
             auto rows = Expect(13, 20, [](int n) {
                 char on[8], off[8];
                 std::snprintf(on, sizeof on, "10:%02d", n);
                 std::snprintf(off, sizeof off, "11:%02d", n);
                 return (n == 20 ? std::string(36, 'N') : Name(n)) + "|C|" + on + "|" + off +
                        "|||1";
             });
             return rows;
         }()},
        {"Maximus, a stamp past 2100 and a record of the wrong size",
         HostRecordKind::Maximus,
         [](const TempDir& d) {
             // A DOS date counts its years from 1980 in seven bits, so 2101 can be stored but lies
             // past the limit. Both clocks of the record go empty, yet the remark counts one
             // record, not two stamps.
             d.Write("callers.bbs", MaximusRecord("Far", "", DosDate(2101, 1, 1), DosTime(1, 0, 0),
                                                  DosTime(2, 0, 0), 1, MaxLoggedOn) +
                                        std::string(100, 'x'));
         },
         {"Far||||||1"},
         "1 records with no real log-on or log-off stamp; 100 bytes at its end"},

        {"WWIV, default layout, mixed line ends, user numbers and colour codes out",
         HostRecordKind::Wwiv,
         [](const TempDir& d) {
             // The second name loses "|#5", "|07" and " #3", which leaves "Bob". This layout has a
             // language but no place, so the location stays empty and does not take the language.
             d.Write("laston.txt",
                     WwivLine(101, "Ann #12", "English", "08:05", "11/14", "TELNET", 1) + "\n" +
                         WwivLine(102, "|#5Bo|07b #3", "English", "09:15", "11/14", "SSH", 2) +
                         "\n" +
                         WwivLine(103, HighName + " #7", "Deutsch", "23:59", "11/14", "TELNET", 1) +
                         "\r\n");
         },
         {"Ann||08:05||TELNET||", "Bob||09:15||SSH||", HighName + "||23:59||TELNET||"}},
        {"WWIV, SHOW_CITY_ST layout",
         HostRecordKind::Wwiv,
         [](const TempDir& d) {
             // City and state are joined as "Springfield, IL". An empty state must leave no comma
             // behind, and the country is not shown in either row.
             d.Write("laston.txt",
                     WwivCityLine(7, "Cy #2", "10:00", "11/14", "Springfield", "IL", "USA",
                                  "TELNET", 1) +
                         "\n" +
                         WwivCityLine(8, "Di #3", "10:30", "11/14", "Bergen", "", "NOR", "SSH", 1) +
                         "\r\n");
         },
         {"Cy|Springfield, IL|10:00||TELNET||", "Di|Bergen|10:30||SSH||"}},
        {"WWIV, twelve lines: the newest eight; lines of neither layout", HostRecordKind::Wwiv,
         [](const TempDir& d) {
             // Callers 5 to 12 are expected although two bad lines come after them: a line that
             // cannot be read is counted in the remark and does not use up one of the eight.
             std::string text = Repeat(
                 [](int n) {
                     return WwivLine(n, Name(n) + " #1", "English", CallClock(n), "11/14", "TELNET",
                                     1) +
                            "\n";
                 },
                 1, 12);
             d.Write("laston.txt", text + "garbage line\n|#1\x01\x02\x03\n");
         },
         Expect(5, 12, [](int n) { return Name(n) + "||" + CallClock(n) + "||TELNET||"; }),
         "2 lines in neither of its layouts"},

        {"WWIV, thousands of lines", HostRecordKind::Wwiv,
         [](const TempDir& d) {
             // A long text log with "\r\n" ends: the newest eight of 5000 are 4993 to 5000, and no
             // remark may come of the file's length.
             d.Write("laston.txt", Repeat(
                                       [](int n) {
                                           return WwivLine(n, Name(n) + " #1", "English",
                                                           CallClock(n), "11/14", "SSH", 1) +
                                                  "\r\n";
                                       },
                                       1, 5000));
         },
         Expect(4993, 5000, [](int n) { return Name(n) + "||" + CallClock(n) + "||SSH||"; })},
        {"Maximus, ten thousand records, never trimmed", HostRecordKind::Maximus,
         [](const TempDir& d) {
             // The reader has to pass over a thousand unmarked records at the end before it meets
             // the first one it may list, so looking at only the last few places would find
             // nobody.
             d.Write("callers.bbs", Repeat(
                                        [](int n) {
                                            return MaximusRecord(Name(n), "", Day,
                                                                 DosTime(n % 24, n % 60, 0),
                                                                 DosTime(n % 24, n % 60, 0), 1,
                                                                 n > 9000 ? 0 : MaxLoggedOn);
                                        },
                                        1, 10000));
         },
         // The last thousand are not marked logged on: the eight before them.
         Expect(8993, 9000,
                [](int n) {
                    // Caller 8993 gives 17:53, as 8993 % 24 is 17 and 8993 % 60 is 53. Caller 9000
                    // gives 00:00: a packed time of zero is a real midnight as long as the date is
                    // set.
                    char clock[8];
                    std::snprintf(clock, sizeof clock, "%02d:%02d", n % 24, n % 60);
                    return Name(n) + "||" + clock + "|" + clock + "|||1";
                })},
        {"Synchronet, today's log-ons and the days before, log-offs from .lol",
         HostRecordKind::Synchronet,
         [](const TempDir& d) {
             // The current file has only two log-ons, so the other six must come from
             // logon.0.jsonl, callers 4 to 9, and be placed before them.
             d.Write("logon.jsonl", SynchronetLine(CallTime(10), "Ten", "Oslo", "1") +
                                        SynchronetLine(CallTime(11), "Eleven", "", "2", "SSH"));
             d.Write("logon.0.jsonl",
                     Repeat([](int n) { return SynchronetLine(CallTime(n), Name(n), "T", "3"); }, 1,
                            9));
             std::filesystem::create_directory(d.Path() + "/logs");
             // Only Caller 9 and Ten have a line here, so only they gain a log-off; the others
             // keep an empty one. Ten leaves at 00:01, after midnight, and the clock is shown as
             // it stands although it is lower than the log-on.
             d.Write("logs/111423.lol", LolLine("Caller 9", 3, "Telnet", CallClock(9), "23:59") +
                                            LolLine("Ten", 1, "Telnet", CallClock(10), "00:01"));
         },
         [] {
             auto rows =
                 Expect(4, 9, [](int n) { return Name(n) + "|T|" + CallClock(n) + "||Telnet||3"; });
             // The last row from Expect is Caller 9's; it is replaced by one with the log-off
             // found in the .lol file.
             rows.back() = "Caller 9|T|" + CallClock(9) + "|23:59|Telnet||3";
             rows.push_back("Ten|Oslo|" + CallClock(10) + "|00:01|Telnet||1");
             rows.push_back("Eleven||" + CallClock(11) + "||SSH||2");
             return rows;
         }()},
        {"Synchronet, web log-ons, high bytes and escapes in names",
         HostRecordKind::Synchronet,
         [](const TempDir& d) {
             d.Write("logon.jsonl",
                     SynchronetLine(CallTime(1), "Webby", "Net", "\"Web\"", "HTTPS", true) +
                         SynchronetLine(CallTime(2), HighName, "\\u00e9t\\u00E9", "4"));
         },
         {"Webby|Net|" + CallClock(1) + "||HTTPS||",
          HighName + "|\xE9t\xE9|" + CallClock(2) + "||Telnet||4"}},
        {"Synchronet, lines that are no log-on, absurd times, a torn last line",
         HostRecordKind::Synchronet,
         [](const TempDir& d) {
             // The first three lines are no JSON, no object, and an object whose time is no
             // number. The log-on at 100 seconds is kept without a clock. The last line has no
             // line end and counts as torn, though the expected remark leaves out how many bytes
             // it has.
             d.Write("logon.jsonl", "not json\n[1,2]\n{\"time\":\"soon\"}\n" +
                                        SynchronetLine(100, "Old", "", "1") +
                                        SynchronetLine(CallTime(3), "Fine", "", "1") +
                                        "{\"time\":17000");
         },
         {"Old||||Telnet||1", "Fine||" + CallClock(3) + "||Telnet||1"},
         "bytes at its end are no whole record; 3 lines that are no log-on; 1 log-ons with a time"},
        {"Synchronet, thousands of lines", HostRecordKind::Synchronet,
         [](const TempDir& d) {
             d.Write("logon.jsonl",
                     Repeat([](int n) { return SynchronetLine(CallTime(n), Name(n), "T", "1"); }, 1,
                            3000));
         },
         Expect(2993, 3000, [](int n) { return Name(n) + "|T|" + CallClock(n) + "||Telnet||1"; })},
    };
}

class HostCallersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The callers' times are turned into clock text, which would differ from one machine to
        // the next under its own zone. tzset makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(HostCallersTest, EachHostsRecordGivesItsNewestCallersOldestFirst) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.What);
        // A new directory for each case, so that no file of an earlier case, such as last10v2.dat,
        // can be picked up by a later one.
        TempDir dir;
        c.Write(dir);
        HostCallers read = ReadHostCallers(c.Kind, dir.Path());
        EXPECT_EQ(read.Failure, "");
        EXPECT_EQ(Rows(read), c.Expected);
        // A case without a remark demands an empty one, so an unexpected complaint fails it too;
        // otherwise only the given part has to occur.
        if (*c.Remark == '\0')
            EXPECT_EQ(read.Remark, "");
        else
            EXPECT_NE(read.Remark.find(c.Remark), std::string::npos) << read.Remark;
        // rfind with position 0 can match only at the start, so this asks whether the path begins
        // with the directory.
        EXPECT_EQ(read.File.rfind(dir.Path(), 0), 0u) << read.File;
    }
}

}  // namespace
}  // namespace door
