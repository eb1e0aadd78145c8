// The BBS's configuration: finds the BBS's system directory, reads CONFIG.RA
// and MODEM.RA once at start-up (LoadBbsConfig, called by door start-up) and
// LIMITS.RA whenever the sysop gives the caller a new security level
// (ApplySecurityLimits, called by the security hot key). Also says where the
// local screen is and that no multitasker shares the machine.
#include "door/bbsfiles/config_files.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "door/core/hooks.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/platform/dos_files.h"
#include "door/platform/environment.h"

namespace door {

namespace {

// Colour-text screen memory; the monochrome segment is never used, as the
// console has no monochrome mode.

// The line speeds that have a download limit of their own in LIMITS.RA.
constexpr uint16_t LimitSpeeds[] = {300, 1200, 2400, 4800, 7200, 9600, 12000, 14400, 16800, 19200};

#pragma pack(push, 1)
// One record of LIMITS.RA: a security level and what it allows.
struct LimitsRecord {
    LeU16 Security;
    LeU16 DailyTime;
    LeU16 DownloadsAt[std::size(LimitSpeeds)];  // the download limit at each speed
    LeU16 OtherSpeed;
    LeU16 Local;
    uint8_t Unused28[52];
};
#pragma pack(pop)
static_assert(sizeof(LimitsRecord) == 80);
static_assert(offsetof(LimitsRecord, DailyTime) == 2);
static_assert(offsetof(LimitsRecord, DownloadsAt) == 4);
static_assert(offsetof(LimitsRecord, OtherSpeed) == 24);
static_assert(offsetof(LimitsRecord, Local) == 26);

// A BBS file that is only read: the bare name in the current directory
// first, then the same file in the BBS's system directory.
bool OpenBbsFile(DosFile& file, std::string_view bareName, std::string_view raName) {
    if (file.Open(bareName, Access::Read, Sharing::DenyWrite) == 0) return true;
    return file.Open(Session.RaPath.Str() + std::string(raName), Access::Read,
                     Sharing::DenyWrite) == 0;
}

// Reads up to size bytes of an image; a shorter file leaves the rest as it was.
void ReadImage(DosFile& file, void* image, size_t size) {
    size_t got = 0;
    if (int err = file.Read(image, size, got)) RunTimeFailure(err, file.FullPath());
    if (int err = file.Close()) RunTimeFailure(err, file.FullPath());
}

uint16_t DownloadLimitFor(const LimitsRecord& limits, uint16_t baud) {
    if (baud == 0) return limits.Local;
    for (size_t i = 0; i < std::size(LimitSpeeds); ++i)
        if (LimitSpeeds[i] == baud) return limits.DownloadsAt[i];
    return limits.OtherSpeed;
}

}  // namespace

void LoadBbsConfig() {
    Session.RaPath = DirPath(GetEnv("RA"));
    ReadConfigFiles();
}

void ReadConfigFiles() {
    std::memset(&Session.ConfigRa, 0, sizeof Session.ConfigRa);
    std::memset(&Session.ModemRa, 0, sizeof Session.ModemRa);

    DosFile file;
    if (OpenBbsFile(file, "Config.Ra", "Config.RA")) {
        ReadImage(file, &Session.ConfigRa, sizeof Session.ConfigRa);
        Session.ConfigLoaded = true;
    } else {
        ShowLine("\xFE Error opening CONFIG.RA!");
        Session.ConfigRa.LogFileName = Session.RaPath.Str() + "KIVA.LOG";
        Session.ConfigRa.StatusBack = 7;
        Session.ConfigRa.StatusAlertFore = 7;
    }
    // From here on the BBS's own idea of its system directory counts; without
    // CONFIG.RA that is the current directory.
    Session.RaPath = DirPath(Session.ConfigRa.SystemPath.Str());

    if (!OpenBbsFile(file, "Modem.Ra", "Modem.RA")) {
        ShowLine("\xFE Error opening MODEM.RA");
        return;
    }
    ReadImage(file, &Session.ModemRa, sizeof Session.ModemRa);
}

std::string ConfiguredLogFile() {
    std::string raPath = DirPath(GetEnv("RA"));
    // A file's open looks in the BBS's directory as the session's RaPath says.
    std::string sessionRaPath = Session.RaPath.Str();
    Session.RaPath = raPath;
    auto config = std::make_unique<ConfigRaImage>();
    DosFile file;
    size_t got = 0;
    bool read = OpenBbsFile(file, "Config.Ra", "Config.RA") &&
                file.Read(config.get(), sizeof *config, got) == 0;
    file.Close();
    Session.RaPath = sessionRaPath;
    if (!read) return raPath + "KIVA.LOG";
    std::string named = config->LogFileName.Str();
    return named.empty() ? DirPath(config->SystemPath.Str()) + "KIVA.LOG" : named;
}

void ApplySecurityLimits(uint16_t newLevel) {
    DosFile file;
    if (OpenBbsFile(file, "LIMITS.RA", "LIMITS.RA")) {
        // The record with the highest level not above the new one; the first of
        // equal levels; never one of level 0.
        LimitsRecord best{};
        LimitsRecord record;
        // At most one record for each level a 16-bit number gives: a longer
        // file (a huge or sparse one) holds nothing more to read.
        for (uint32_t n = 0; n <= UINT16_MAX; ++n) {
            size_t got = 0;
            if (int err = file.Read(&record, sizeof record, got))
                RunTimeFailure(err, file.FullPath());
            if (got == 0) break;
            if (got < sizeof record) RunTimeFailure(ErrReadPastEnd, file.FullPath());
            if (record.Security > best.Security && record.Security <= newLevel) best = record;
        }
        if (int err = file.Close()) RunTimeFailure(err, file.FullPath());

        int32_t daily = best.DailyTime;
        int32_t used = Session.ExitInfo.Elapsed;
        Session.ExitInfo.TimeLimit = daily > used ? static_cast<uint16_t>(daily - used) : 1;
        Session.ExitInfo.DownloadLimit = DownloadLimitFor(best, Session.ExitInfo.Baud);
    }
    Session.ExitInfo.Security = newLevel;
}

}  // namespace door
