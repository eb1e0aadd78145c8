// Byte-exact images of the BBS's binary files that live inside the session
// record: EXITINFO.BBS (the caller), CONFIG.RA and MODEM.RA (the BBS's set-up);
// and the record of LASTCALL.BBS, the history of callers.
// Fields the door does not use are kept as opaque bytes and carried unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "door/core/short_text.h"

namespace door {

#pragma pack(push, 1)

// Each Unused field carries its byte offset in its name and is sized to reach the next known
// field: Unused42 starts at 42, and its 199 bytes put UserName at 241. To name a field inside such
// a run, split the run around it, so that the later offsets and the total of 2363 stay as they
// are.
struct ExitInfoImage {
    // Two bytes wide, so at most 65535: a rate of 115200 does not fit.
    LeU16 Baud;
    LeI32 TotalCalls;
    // ShortText<N> takes N + 1 bytes of the record: LastCaller starts at 6, fills 36 bytes and
    // ends at 42. Changing N moves everything behind it.
    ShortText<35> LastCaller;
    uint8_t Unused42[199];
    ShortText<35> UserName;
    ShortText<25> Location;
    uint8_t Unused303[51];
    ShortText<50> Address1;
    ShortText<50> Address2;
    ShortText<50> Address3;
    ShortText<35> Handle;
    ShortText<80> Comment;
    uint8_t Unused624[4];
    ShortText<15> DataPhone;
    ShortText<15> VoicePhone;
    ShortText<5> LastTime;
    ShortText<8> LastDate;
    uint8_t Attribute;   // the Attr... bits below
    uint8_t Attribute2;  // the Attr2... bits below
    // One byte a set: A is Flags[0] at offset 677, D is Flags[3] at 680.
    uint8_t Flags[4];    // flag sets A, B, C, D
    LeI32 Credit;
    uint8_t Unused685[4];
    LeU16 MsgsPosted;
    LeU16 Security;
    LeI32 LastRead;
    LeI32 TimesCalled;
    LeI32 Uploads;
    LeI32 Downloads;
    LeI32 UploadsK;
    LeI32 DownloadsK;
    uint8_t Unused717[4];
    // Signed, unlike TimeLimit: the bytes FF FF read as -1 here and as 65535 there.
    LeI16 Elapsed;
    LeU16 ScreenLength;
    // This single byte keeps Group at 726; without it Group and every later field would be read
    // one byte too early.
    uint8_t Unused725[1];
    LeU16 Group;
    uint8_t Unused728[400];
    ShortText<8> FirstDate;
    // Eight characters, MM-DD-YY as ComputeAge takes it, so the century is not in the record and
    // has to be worked out.
    ShortText<8> BirthDate;
    ShortText<8> SubDate;
    uint8_t Unused1155[1];
    uint8_t Language;
    uint8_t DateFormat;
    ShortText<35> ForwardTo;
    LeU16 MsgArea;
    LeU16 FileArea;
    uint8_t Unused1198[4];
    uint8_t Sex;
    uint8_t Unused1203[54];
    uint8_t EventStatus;
    ShortText<5> EventStartTime;
    uint8_t EventErrorLevel;
    uint8_t Unused1265[28];
    LeU16 TimeLimit;
    uint8_t Unused1295[4];
    LeI16 UserRecord;
    uint8_t Unused1301[2];
    LeU16 NumberPages;
    LeU16 DownloadLimit;
    ShortText<5> TimeOfCreation;
    uint8_t Unused1313[4];
    uint8_t WantChat;
    uint8_t Unused1318[654];
    uint8_t SysopNext;
    uint8_t EmsiSession;
    uint8_t Unused1974[82];
    ShortText<40> EmsiCapabilities;
    ShortText<40> EmsiRequests;
    ShortText<40> EmsiSoftware;
    uint8_t Unused2179[84];
    uint8_t StatusLine;
    // No known field follows, but the tail has to stay: it brings the image to 2363 bytes, so a
    // record copied as a whole keeps its last 99 bytes.
    uint8_t Unused2264[99];
};

struct ConfigRaImage {
    uint8_t Unused0[595];
    // The index is the weekday, 0 for Sunday, and each entry takes 6 bytes: Wednesday's start is
    // PageStart[3] at 595 + 3 * 6 = 613, and its end is PageEnd[3] at 637 + 18 = 655.
    ShortText<5> PageStart[7];  // Sunday first, HH:MM
    ShortText<5> PageEnd[7];
    uint8_t Unused679[133];
    ShortText<60> TextPath;
    uint8_t Unused873[122];
    ShortText<60> MsgBasePath;
    ShortText<60> SystemPath;
    uint8_t Unused1117[141];
    ShortText<30> SystemName;
    uint8_t Unused1289[85];
    ShortText<35> SysopName;
    ShortText<60> LogFileName;
    uint8_t Unused1471[4];
    uint8_t DirectWrite;
    uint8_t SnowCheck;
    uint8_t Unused1477[47];
    uint8_t StatusFore;
    uint8_t StatusBack;
    uint8_t Unused1526[2];
    uint8_t StatusAlertFore;
    uint8_t StatusAlertBack;
    uint8_t Unused1530[8];
    uint8_t MultiNode;
    uint8_t Unused1539[8];
    uint8_t ShortLogLines;
    uint8_t Unused1548[1274];
    ShortText<80> ExternalChat;
    uint8_t Unused2903[124];
    ShortText<60> SemaphorePath;
    uint8_t Unused3088[3243];
};

// One byte of 1159 is used; the runs around it only give the image its full length and SendBreak
// its place at 10.
struct ModemRaImage {
    uint8_t Unused0[10];
    uint8_t SendBreak;
    uint8_t Unused11[1148];
};

// One caller of LASTCALL.BBS, as RA's own tools write it.
struct HistoryRecordImage {
    // The fields fill all 118 bytes without a gap, so in a file of these records the third one
    // starts at 2 * 118 = 236.
    uint8_t Line;
    ShortText<35> Name;
    ShortText<35> Handle;  // the caller's alias
    ShortText<25> Location;
    LeU16 Baud;
    LeI32 TimesCalled;
    // Neither time carries a date: a call from 23:50 to 00:10 has a LogOff that reads earlier than
    // its LogOn.
    ShortText<5> LogOn;   // HH:MM
    ShortText<5> LogOff;  // HH:MM
    uint8_t Attribute;
};

#pragma pack(pop)

// The bits of ExitInfoImage::Attribute that the door reads or sets, as the
// BBS's user record keeps them.
constexpr uint8_t AttrClearScreen = 0x02;  // the caller's terminal takes clear-screen codes
// These are single-bit masks to be combined: 0x0A is AttrClearScreen with AttrAnsi and no page
// pause. Change one bit at a time, since the byte's other bits belong to the BBS.
constexpr uint8_t AttrMorePrompt = 0x04;   // pause at the end of each page
constexpr uint8_t AttrAnsi = 0x08;
// The bits of ExitInfoImage::Attribute2.
constexpr uint8_t Attr2HotKeys = 0x01;  // menus take a key without Enter
// The same value as AttrClearScreen, so a mask means something only against its own byte.
constexpr uint8_t Attr2Avatar = 0x02;

// The size alone would miss two errors that cancel out: with Unused42 a byte short and Unused303 a
// byte long the total is still 2363, yet UserName and Location are misplaced. The offset checks
// below stop the build at such a shift.
static_assert(sizeof(ExitInfoImage) == 2363);
static_assert(offsetof(ExitInfoImage, Baud) == 0);
static_assert(offsetof(ExitInfoImage, TotalCalls) == 2);
static_assert(offsetof(ExitInfoImage, LastCaller) == 6);
static_assert(offsetof(ExitInfoImage, UserName) == 241);
static_assert(offsetof(ExitInfoImage, Location) == 277);
static_assert(offsetof(ExitInfoImage, Address1) == 354);
static_assert(offsetof(ExitInfoImage, Address2) == 405);
static_assert(offsetof(ExitInfoImage, Address3) == 456);
static_assert(offsetof(ExitInfoImage, Handle) == 507);
static_assert(offsetof(ExitInfoImage, Comment) == 543);
static_assert(offsetof(ExitInfoImage, DataPhone) == 628);
static_assert(offsetof(ExitInfoImage, VoicePhone) == 644);
static_assert(offsetof(ExitInfoImage, LastTime) == 660);
static_assert(offsetof(ExitInfoImage, LastDate) == 666);
static_assert(offsetof(ExitInfoImage, Attribute) == 675);
static_assert(offsetof(ExitInfoImage, Attribute2) == 676);
static_assert(offsetof(ExitInfoImage, Flags) == 677);
static_assert(offsetof(ExitInfoImage, Credit) == 681);
static_assert(offsetof(ExitInfoImage, MsgsPosted) == 689);
static_assert(offsetof(ExitInfoImage, Security) == 691);
static_assert(offsetof(ExitInfoImage, LastRead) == 693);
static_assert(offsetof(ExitInfoImage, TimesCalled) == 697);
static_assert(offsetof(ExitInfoImage, Uploads) == 701);
static_assert(offsetof(ExitInfoImage, Downloads) == 705);
static_assert(offsetof(ExitInfoImage, UploadsK) == 709);
static_assert(offsetof(ExitInfoImage, DownloadsK) == 713);
static_assert(offsetof(ExitInfoImage, Elapsed) == 721);
static_assert(offsetof(ExitInfoImage, ScreenLength) == 723);
static_assert(offsetof(ExitInfoImage, Group) == 726);
static_assert(offsetof(ExitInfoImage, FirstDate) == 1128);
static_assert(offsetof(ExitInfoImage, BirthDate) == 1137);
static_assert(offsetof(ExitInfoImage, SubDate) == 1146);
static_assert(offsetof(ExitInfoImage, Language) == 1156);
static_assert(offsetof(ExitInfoImage, DateFormat) == 1157);
static_assert(offsetof(ExitInfoImage, ForwardTo) == 1158);
static_assert(offsetof(ExitInfoImage, MsgArea) == 1194);
static_assert(offsetof(ExitInfoImage, FileArea) == 1196);
static_assert(offsetof(ExitInfoImage, Sex) == 1202);
static_assert(offsetof(ExitInfoImage, EventStatus) == 1257);
static_assert(offsetof(ExitInfoImage, EventStartTime) == 1258);
static_assert(offsetof(ExitInfoImage, EventErrorLevel) == 1264);
static_assert(offsetof(ExitInfoImage, TimeLimit) == 1293);
static_assert(offsetof(ExitInfoImage, UserRecord) == 1299);
static_assert(offsetof(ExitInfoImage, NumberPages) == 1303);
static_assert(offsetof(ExitInfoImage, DownloadLimit) == 1305);
static_assert(offsetof(ExitInfoImage, TimeOfCreation) == 1307);
static_assert(offsetof(ExitInfoImage, WantChat) == 1317);
static_assert(offsetof(ExitInfoImage, SysopNext) == 1972);
static_assert(offsetof(ExitInfoImage, EmsiSession) == 1973);
static_assert(offsetof(ExitInfoImage, EmsiCapabilities) == 2056);
static_assert(offsetof(ExitInfoImage, EmsiRequests) == 2097);
static_assert(offsetof(ExitInfoImage, EmsiSoftware) == 2138);
static_assert(offsetof(ExitInfoImage, StatusLine) == 2263);

static_assert(sizeof(ConfigRaImage) == 6331);
static_assert(offsetof(ConfigRaImage, PageStart) == 595);
// 595 + 7 * 6 = 637, which checks both the seven days and the 6 bytes of each entry.
static_assert(offsetof(ConfigRaImage, PageEnd) == 637);
static_assert(offsetof(ConfigRaImage, TextPath) == 812);
static_assert(offsetof(ConfigRaImage, MsgBasePath) == 995);
static_assert(offsetof(ConfigRaImage, SystemPath) == 1056);
static_assert(offsetof(ConfigRaImage, SystemName) == 1258);
static_assert(offsetof(ConfigRaImage, SysopName) == 1374);
static_assert(offsetof(ConfigRaImage, LogFileName) == 1410);
static_assert(offsetof(ConfigRaImage, DirectWrite) == 1475);
static_assert(offsetof(ConfigRaImage, SnowCheck) == 1476);
static_assert(offsetof(ConfigRaImage, StatusFore) == 1524);
static_assert(offsetof(ConfigRaImage, StatusBack) == 1525);
static_assert(offsetof(ConfigRaImage, StatusAlertFore) == 1528);
static_assert(offsetof(ConfigRaImage, StatusAlertBack) == 1529);
static_assert(offsetof(ConfigRaImage, MultiNode) == 1538);
static_assert(offsetof(ConfigRaImage, ShortLogLines) == 1547);
static_assert(offsetof(ConfigRaImage, ExternalChat) == 2822);
static_assert(offsetof(ConfigRaImage, SemaphorePath) == 3027);

static_assert(sizeof(ModemRaImage) == 1159);
static_assert(offsetof(ModemRaImage, SendBreak) == 10);

static_assert(sizeof(HistoryRecordImage) == 118);
static_assert(offsetof(HistoryRecordImage, Line) == 0);
static_assert(offsetof(HistoryRecordImage, Name) == 1);
static_assert(offsetof(HistoryRecordImage, Handle) == 37);
static_assert(offsetof(HistoryRecordImage, Location) == 73);
static_assert(offsetof(HistoryRecordImage, Baud) == 99);
static_assert(offsetof(HistoryRecordImage, TimesCalled) == 101);
static_assert(offsetof(HistoryRecordImage, LogOn) == 105);
static_assert(offsetof(HistoryRecordImage, LogOff) == 111);
// The last field is one byte at 117, so the size of 118 also shows that no padding follows it.
static_assert(offsetof(HistoryRecordImage, Attribute) == 117);

}  // namespace door
