// Fixtures for the door-session tests: the BBS's binary files built byte by
// byte from their documented offsets, and a fixture for whole door sessions
// (every case starts with none of the door's environment variables set, as
// every DoorTest does).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bbsfiles/bbs_fixtures.h"
#include "support/door_test.h"

namespace door::test {

// EXITINFO.BBS offsets.
constexpr size_t XiBaud = 0, XiUserName = 241, XiLocation = 277, XiAttribute = 675,
                 XiAttribute2 = 676, XiSecurity = 691, XiScreenLength = 723, XiLanguage = 1156,
                 XiDateFormat = 1157, XiTimeLimit = 1293, XiUserRecord = 1299,
                 XiTimeOfCreation = 1307, XiWantChat = 1317, XiStatusLine = 2263, XiSize = 2363;
// CONFIG.RA offsets.
constexpr size_t CfgSystemPath = 1056, CfgSystemName = 1258, CfgSysopName = 1374,
                 CfgLogFileName = 1410, CfgMultiNode = 1538, CfgSize = 6331;

void PutU16(std::string& bytes, size_t offset, uint16_t value);
uint16_t GetU16(const std::string& bytes, size_t offset);
std::string GetText(const std::string& bytes, size_t offset);

// Where two byte images differ ("" when they are equal), for short messages.
std::string ByteDifferences(const std::string& got, const std::string& want);

// A caller's EXITINFO.BBS: zeros but for the name, speed and minutes.
std::string ExitInfoFile(std::string_view name, uint16_t baud, uint16_t timeLimit);
// CONFIG.RA naming the system directory and the log file.
std::string ConfigRaFile(std::string_view systemPath, std::string_view logFile,
                         bool multiNode = false);
// One 214-byte USERON.BBS record.
std::string UserOnRecord(std::string_view name, uint8_t line);
// DORINFO lines joined with CR LF.
std::string DorInfoFile(std::initializer_list<std::string_view> lines,
                        std::string_view lineEnd = "\r\n");

class SessionTest : public DoorTest {
  protected:
    void TearDown() override;

    // The whole local screen as one text of 25 rows of 80 characters.
    std::string Screen() const;
    int CountOnScreen(std::string_view text) const;
    // A line for the door on a socket pair (KivaLine=fd:N), not yet opened;
    // the far end is the caller (ReadCaller, SendFromCaller).
    void OfferCallerLine();
    // Runs body as the program while the caller reads its line on a thread of
    // its own, as a real caller does (the door waits at the end until what it
    // sent has left). Received holds the bytes; closed tells whether the door
    // closed the line.
    int RunDoorWithCaller(const std::function<void()>& body, std::string& received, bool& closed);
    // A BBS in the temporary directory: CONFIG.RA naming it as the system
    // directory with the log in LOG.TXT, the caller's EXITINFO.BBS and a
    // DORINFO1.DEF on COM1; attribute 8 makes an ANSI caller.
    void WriteRaBbs(std::string_view name, uint16_t baud, uint8_t attribute = 0);
    std::string LogText() const { return Dir.Read("LOG.TXT"); }
};

}  // namespace door::test
