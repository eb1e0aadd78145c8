// kiva/host_callers.h: a door author's read of the BBS's own record of its
// callers, with no Start (Maximus NG's callers.bbs, 128-byte records built
// byte by byte from callinfo.h), and the record KivaHistory chose, read
// after Start, with a failure that names the file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>

#include "api_fixture.h"
#include "kiva/kiva.h"

namespace kiva_test {
namespace {

// 0 name, 36 city, 72 log-on and 76 log-off stamps (DOS date word, then
// time word), 80 node, 82 flags (0x8000 logged on).
std::string MaximusRecord(const std::string& name, const std::string& city, int hour, int node,
                          int flags) {
    std::string record(128, '\0');
    record.replace(0, name.size(), name);
    record.replace(36, city.size(), city);
    auto word = [&](size_t at, int value) {
        record[at] = char(value & 0xFF);
        record[at + 1] = char(value >> 8 & 0xFF);
    };
    int date = (2024 - 1980) << 9 | 3 << 5 | 5;
    word(72, date);
    word(74, hour << 11 | 5 << 5);
    word(76, date);
    word(78, hour << 11 | 35 << 5);
    word(80, node);
    word(82, flags);
    return record;
}

class HostCallersApi : public DoorRun {};

TEST_F(HostCallersApi, ADoorReadsTheBbssOwnCallersWithoutStarting) {
    WriteFile("callers.bbs", MaximusRecord("Ann", "Oslo", 9, 1, 0x8000) +
                                 MaximusRecord("Not on", "", 10, 2, 0) +
                                 MaximusRecord("Bo", "Rome", 11, 2, 0x8001));
    kiva::HostCallers read = kiva::ReadHostCallers(kiva::HostRecord::Maximus, Dir());
    EXPECT_EQ(read.Failure, "");
    EXPECT_EQ(read.File, Dir() + "/callers.bbs");
    ASSERT_EQ(read.Callers.size(), 2u);
    EXPECT_EQ(read.Callers[0].Name, "Ann");
    EXPECT_EQ(read.Callers[0].Location, "Oslo");
    EXPECT_EQ(read.Callers[0].LogOn, "09:05");
    EXPECT_EQ(read.Callers[0].LogOff, "09:35");
    EXPECT_EQ(read.Callers[0].Line, 1);
    EXPECT_EQ(read.Callers[1].Name, "Bo");
    EXPECT_EQ(read.Callers[1].Speed, "");

    kiva::HostCallers none = kiva::ReadHostCallers(kiva::HostRecord::Wwiv, Dir());
    EXPECT_EQ(none.File, Dir() + "/laston.txt");
    EXPECT_EQ(none.Failure, "there is no such file");
    EXPECT_TRUE(none.Callers.empty());
}

// Each kind names its own host's file, so a read of one host's record never
// parses another's.
TEST_F(HostCallersApi, EachKindReadsItsOwnHostsFile) {
    const std::pair<kiva::HostRecord, const char*> kinds[] = {
        {kiva::HostRecord::Synchronet, "logon.jsonl"},
        {kiva::HostRecord::Enigma, "system.sqlite3"},
        {kiva::HostRecord::Wwiv, "laston.txt"},
        {kiva::HostRecord::Magicka, "last10v2.dat"},
        {kiva::HostRecord::Talisman, "call_log.sqlite3"},
        {kiva::HostRecord::Mystic, "callers.dat"},
        {kiva::HostRecord::Maximus, "callers.bbs"},
    };
    for (const auto& [kind, file] : kinds) {
        kiva::HostCallers none = kiva::ReadHostCallers(kind, Dir());
        EXPECT_EQ(none.File, Dir() + "/" + file);
        EXPECT_TRUE(none.Failure.starts_with("there is no such file")) << none.Failure;
    }
}

TEST_F(HostCallersApi, TheRecordKivaHistoryChoseIsKnownAfterStart) {
    Door32Host();
    WriteFile("callers.bbs", MaximusRecord("Cy", "Bergen", 12, 4, 0x8000));
    setenv("KivaHistory", ("maximus:" + Dir()).c_str(), 1);
    bool chosen = false, keeps = true;
    kiva::HostCallers read;
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  chosen = kiva::HostRecordChosen();
                  keeps = kiva::DoorKeepsHistory();
                  read = kiva::ReadChosenHostCallers();
              }),
              0);
    unsetenv("KivaHistory");
    EXPECT_TRUE(chosen);
    EXPECT_FALSE(keeps);
    ASSERT_EQ(read.Callers.size(), 1u);
    EXPECT_EQ(read.Callers[0].Name, "Cy");

    Door32Host();
    setenv("KivaHistory", "enigma", 1);
    read = {};
    EXPECT_EQ(Run([&] {
                  kiva::Start();
                  read = kiva::ReadChosenHostCallers();
              }),
              0);
    unsetenv("KivaHistory");
    EXPECT_NE(read.Failure.find("tells a door no directory"), std::string::npos) << read.Failure;
}

}  // namespace
}  // namespace kiva_test
