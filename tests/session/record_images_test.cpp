// The byte images of EXITINFO.BBS, CONFIG.RA and MODEM.RA against fixtures
// written byte by byte at the files' documented offsets, the little-endian
// integers and short texts they are built from, and the session record's
// program-start values.
#include "door/core/record_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "door/bbsfiles/bbs_files_state.h"
#include "door/chat/chat_state.h"
#include "door/console/console_state.h"
#include "door/core/session_record.h"
#include "door/line/line_state.h"
#include "door/output/output_state.h"
#include "door/session/start_up_state.h"

namespace door {
namespace {

using Raw = std::vector<uint8_t>;

// Writes the low size bytes of value, lowest first, without using the image types under test. The
// cast to uint64_t makes shifting a negative value plain two's complement: -75 in two bytes is
// 0xFFB5, stored as B5 then FF. Nothing checks the range, so offset + size must lie within raw.
void PutInt(Raw& raw, size_t offset, int size, int64_t value) {
    for (int i = 0; i < size; ++i) raw[offset + size_t(i)] = uint8_t(uint64_t(value) >> (8 * i));
}

// Stores a length byte at offset and the characters right after it, with no terminator and no
// filling of the rest of the field. The capacity is not known here, so the tables must hold texts
// that fit.
void PutText(Raw& raw, size_t offset, std::string_view text) {
    raw[offset] = uint8_t(text.size());
    for (size_t i = 0; i < text.size(); ++i) raw[offset + 1 + i] = uint8_t(text[i]);
}

// The two overloads let one setter in INT_FIELD serve both the multi-byte Le fields and the
// single-byte ones. The cast narrows the table's 64-bit value to the type the field holds.
template <typename T>
void Assign(Le<T>& field, int64_t value) {
    field = static_cast<T>(value);
}
// Single bytes have no byte order, so they are plain uint8_t and cannot match the Le template
// above.
void Assign(uint8_t& field, int64_t value) {
    field = static_cast<uint8_t>(value);
}

// One row of a layout table: where an integer lies, what the fixture puts there, and how to reach
// the same field through the image struct.
template <typename Image>
struct IntField {
    // Shown when a check fails, since the checks loop over whole tables and the source line alone
    // would not tell the field.
    const char* name;
    size_t offset;
    int size;
    // Must fit the field's own type, signedness included, because the read check compares the
    // widened field with this number.
    int64_t value;
    int64_t (*get)(const Image&);
    void (*set)(Image&, int64_t);
};

// As IntField, for texts. The offset is that of the length byte, so a field takes capacity + 1
// bytes: UserName at 241 with 35 characters ends at 276, and Location starts at 277.
template <typename Image>
struct TextField {
    const char* name;
    size_t offset;
    size_t capacity;  // 0 where the file's layout leaves it open
    std::string value;
    std::string (*get)(const Image&);
    void (*set)(Image&, std::string_view);
};

// The field name is used both as text, for failure messages, and as a member access, so array
// elements such as Flags[0] work too. The lambdas capture nothing, which is what lets them become
// the plain function pointers of IntField.
#define INT_FIELD(Image, field, offset, size, value)                                               \
    IntField<Image> {                                                                              \
#field, offset, size, value,                                                               \
            [](const Image& i) { return int64_t(i.field); }, [](Image & i,                         \
                                                                int64_t v) { Assign(i.field, v); } \
    }
// Reading goes through Str() and writing through the field's own assignment, so the cutting and
// length handling being tested are those of the image's text type.
#define TEXT_FIELD(Image, field, offset, capacity, value)                                         \
    TextField<Image> {                                                                            \
#field, offset, capacity, value,                                                          \
            [](const Image& i) { return i.field.Str(); }, [](Image & i,                           \
                                                             std::string_view v) { i.field = v; } \
    }

// The values also pin signedness. Security's 65534 would read back as -2 from a signed field,
// while the negative numbers, such as UserRecord's -300, come back only from signed ones. The
// multi-byte values mostly use differing bytes, so a swapped order shows.
const std::vector<IntField<ExitInfoImage>> ExitInfoInts = {
    INT_FIELD(ExitInfoImage, Baud, 0, 2, 0xC2A1),
    INT_FIELD(ExitInfoImage, TotalCalls, 2, 4, -19088744),
    INT_FIELD(ExitInfoImage, Attribute, 675, 1, 0x48),
    INT_FIELD(ExitInfoImage, Attribute2, 676, 1, 0x82),
    INT_FIELD(ExitInfoImage, Flags[0], 677, 1, 0x11),
    INT_FIELD(ExitInfoImage, Flags[1], 678, 1, 0x22),
    INT_FIELD(ExitInfoImage, Flags[2], 679, 1, 0x33),
    INT_FIELD(ExitInfoImage, Flags[3], 680, 1, 0x44),
    INT_FIELD(ExitInfoImage, Credit, 681, 4, 0x01020304),
    INT_FIELD(ExitInfoImage, MsgsPosted, 689, 2, 0x0506),
    INT_FIELD(ExitInfoImage, Security, 691, 2, 65534),
    INT_FIELD(ExitInfoImage, LastRead, 693, 4, 0x0708090A),
    INT_FIELD(ExitInfoImage, TimesCalled, 697, 4, 0x0B0C0D0E),
    INT_FIELD(ExitInfoImage, Uploads, 701, 4, 0x10203040),
    INT_FIELD(ExitInfoImage, Downloads, 705, 4, 0x50607080),
    INT_FIELD(ExitInfoImage, UploadsK, 709, 4, 0x11223344),
    INT_FIELD(ExitInfoImage, DownloadsK, 713, 4, -2),
    INT_FIELD(ExitInfoImage, Elapsed, 721, 2, -75),
    INT_FIELD(ExitInfoImage, ScreenLength, 723, 2, 0x1718),
    INT_FIELD(ExitInfoImage, Group, 726, 2, 0x191A),
    INT_FIELD(ExitInfoImage, Language, 1156, 1, 0x1B),
    INT_FIELD(ExitInfoImage, DateFormat, 1157, 1, 0x1C),
    INT_FIELD(ExitInfoImage, MsgArea, 1194, 2, 0x1D1E),
    INT_FIELD(ExitInfoImage, FileArea, 1196, 2, 0x1F20),
    INT_FIELD(ExitInfoImage, Sex, 1202, 1, 0x21),
    INT_FIELD(ExitInfoImage, EventStatus, 1257, 1, 0x22),
    INT_FIELD(ExitInfoImage, EventErrorLevel, 1264, 1, 0x23),
    INT_FIELD(ExitInfoImage, TimeLimit, 1293, 2, 0x2425),
    INT_FIELD(ExitInfoImage, UserRecord, 1299, 2, -300),
    INT_FIELD(ExitInfoImage, NumberPages, 1303, 2, 0x2627),
    INT_FIELD(ExitInfoImage, DownloadLimit, 1305, 2, 0x2829),
    INT_FIELD(ExitInfoImage, WantChat, 1317, 1, 1),
    INT_FIELD(ExitInfoImage, SysopNext, 1972, 1, 0x2A),
    INT_FIELD(ExitInfoImage, EmsiSession, 1973, 1, 0x2B),
    INT_FIELD(ExitInfoImage, StatusLine, 2263, 1, 0x2C),
};

const std::vector<TextField<ExitInfoImage>> ExitInfoTexts = {
    TEXT_FIELD(ExitInfoImage, LastCaller, 6, 35, "LAST CALLER"),
    TEXT_FIELD(ExitInfoImage, UserName, 241, 35, "JOHN SMITH"),
    TEXT_FIELD(ExitInfoImage, Location, 277, 25, "SPRINGFIELD \xFE"),
    TEXT_FIELD(ExitInfoImage, Address1, 354, 50, "1 MAIN STREET"),
    TEXT_FIELD(ExitInfoImage, Address2, 405, 50, "SUITE 2"),
    TEXT_FIELD(ExitInfoImage, Address3, 456, 50, "ANYTOWN 3"),
    TEXT_FIELD(ExitInfoImage, Handle, 507, 35, "JS"),
    TEXT_FIELD(ExitInfoImage, Comment, 543, 80, "A COMMENT"),
    TEXT_FIELD(ExitInfoImage, DataPhone, 628, 15, "+1-555-010-0123"),
    TEXT_FIELD(ExitInfoImage, VoicePhone, 644, 15, "555-0199"),
    TEXT_FIELD(ExitInfoImage, LastTime, 660, 5, "09:05"),
    TEXT_FIELD(ExitInfoImage, LastDate, 666, 8, "12-22-26"),
    TEXT_FIELD(ExitInfoImage, FirstDate, 1128, 8, "01-02-90"),
    TEXT_FIELD(ExitInfoImage, BirthDate, 1137, 8, "03-04-70"),
    TEXT_FIELD(ExitInfoImage, SubDate, 1146, 8, "05-06-27"),
    TEXT_FIELD(ExitInfoImage, ForwardTo, 1158, 35, "SYSOP"),
    TEXT_FIELD(ExitInfoImage, EventStartTime, 1258, 5, "23:30"),
    TEXT_FIELD(ExitInfoImage, TimeOfCreation, 1307, 5, "17:30"),
    TEXT_FIELD(ExitInfoImage, EmsiCapabilities, 2056, 40, "CHAT,ZMO"),
    TEXT_FIELD(ExitInfoImage, EmsiRequests, 2097, 40, "HOT,MORE"),
    TEXT_FIELD(ExitInfoImage, EmsiSoftware, 2138, 40, "TERMPROG 2.0"),
};

// These are all single bytes, so only the position is at stake. The values differ from row to row,
// and a field that is off by one onto its neighbour reads the wrong number.
const std::vector<IntField<ConfigRaImage>> ConfigRaInts = {
    INT_FIELD(ConfigRaImage, DirectWrite, 1475, 1, 0x01),
    INT_FIELD(ConfigRaImage, SnowCheck, 1476, 1, 0x02),
    INT_FIELD(ConfigRaImage, StatusFore, 1524, 1, 0x03),
    INT_FIELD(ConfigRaImage, StatusBack, 1525, 1, 0x04),
    INT_FIELD(ConfigRaImage, StatusAlertFore, 1528, 1, 0x05),
    INT_FIELD(ConfigRaImage, StatusAlertBack, 1529, 1, 0x06),
    INT_FIELD(ConfigRaImage, MultiNode, 1538, 1, 0x07),
    INT_FIELD(ConfigRaImage, ShortLogLines, 1547, 1, 0x08),
};

// The page times are arrays of five-character texts, six bytes apart with the length byte:
// PageStart[i] lies at 595 + 6 * i, and PageEnd begins at 595 + 42 = 637. Each element has its own
// time, so a wrong stride or index shows.
const std::vector<TextField<ConfigRaImage>> ConfigRaTexts = {
    TEXT_FIELD(ConfigRaImage, PageStart[0], 595, 5, "00:10"),
    TEXT_FIELD(ConfigRaImage, PageStart[1], 601, 5, "01:11"),
    TEXT_FIELD(ConfigRaImage, PageStart[2], 607, 5, "02:12"),
    TEXT_FIELD(ConfigRaImage, PageStart[3], 613, 5, "03:13"),
    TEXT_FIELD(ConfigRaImage, PageStart[4], 619, 5, "04:14"),
    TEXT_FIELD(ConfigRaImage, PageStart[5], 625, 5, "05:15"),
    TEXT_FIELD(ConfigRaImage, PageStart[6], 631, 5, "06:16"),
    TEXT_FIELD(ConfigRaImage, PageEnd[0], 637, 5, "20:50"),
    TEXT_FIELD(ConfigRaImage, PageEnd[1], 643, 5, "21:51"),
    TEXT_FIELD(ConfigRaImage, PageEnd[2], 649, 5, "22:52"),
    TEXT_FIELD(ConfigRaImage, PageEnd[3], 655, 5, "23:53"),
    TEXT_FIELD(ConfigRaImage, PageEnd[4], 661, 5, "8:00"),
    TEXT_FIELD(ConfigRaImage, PageEnd[5], 667, 5, "19:55"),
    TEXT_FIELD(ConfigRaImage, PageEnd[6], 673, 5, "18:56"),
    TEXT_FIELD(ConfigRaImage, TextPath, 812, 0, "C:\\RA\\TXT\\"),
    TEXT_FIELD(ConfigRaImage, MsgBasePath, 995, 0, "C:\\RA\\MSG\\"),
    TEXT_FIELD(ConfigRaImage, SystemPath, 1056, 0, "C:\\RA\\"),
    TEXT_FIELD(ConfigRaImage, SystemName, 1258, 30, "THE TEST BOARD"),
    TEXT_FIELD(ConfigRaImage, SysopName, 1374, 35, "SAM SYSOP"),
    TEXT_FIELD(ConfigRaImage, LogFileName, 1410, 60, "C:\\RA\\RA.LOG"),
    TEXT_FIELD(ConfigRaImage, ExternalChat, 2822, 0, "CHAT.EXE *P *N"),
    TEXT_FIELD(ConfigRaImage, SemaphorePath, 3027, 0, "C:\\RA\\SEM\\"),
};

const std::vector<IntField<ModemRaImage>> ModemRaInts = {
    INT_FIELD(ModemRaImage, SendBreak, 10, 1, 0x01),
};
// Empty, but needed: the check templates take both tables, and the image type is deduced from
// each.
const std::vector<TextField<ModemRaImage>> ModemRaTexts = {};

// Builds the file's bytes from the tables alone, taking only the total size from the image type.
// Bytes that no row covers stay zero, which CheckWrites relies on.
template <typename Image>
Raw Fixture(const std::vector<IntField<Image>>& ints, const std::vector<TextField<Image>>& texts) {
    Raw raw(sizeof(Image), 0);
    for (const auto& f : ints) PutInt(raw, f.offset, f.size, f.value);
    for (const auto& f : texts) PutText(raw, f.offset, f.value);
    return raw;
}

// Every field reads the value written at its offset.
template <typename Image>
void CheckReads(size_t fileSize, const std::vector<IntField<Image>>& ints,
                const std::vector<TextField<Image>>& texts) {
    // Comes first because the offsets mean nothing in an image of another size. A failed ASSERT
    // leaves only this helper; the calling test goes on with its next check.
    ASSERT_EQ(sizeof(Image), fileSize);
    Raw raw = Fixture(ints, texts);
    Image image;
    // Lays the bytes over the struct as they are, so the image must be trivially copyable and free
    // of padding that would move a field.
    std::memcpy(&image, raw.data(), raw.size());
    for (const auto& f : ints) EXPECT_EQ(f.get(image), f.value) << f.name;
    for (const auto& f : texts) EXPECT_EQ(f.get(image), f.value) << f.name;
}

// Setting every field in a zeroed image gives exactly the fixture's bytes.
template <typename Image>
void CheckWrites(const std::vector<IntField<Image>>& ints,
                 const std::vector<TextField<Image>>& texts) {
    Image image;
    // Needed for the comparison below: a short text leaves the bytes past its length untouched,
    // and the gaps between fields are never set, so both must start as the fixture's zeros.
    std::memset(&image, 0, sizeof image);
    for (const auto& f : ints) f.set(image, f.value);
    for (const auto& f : texts) f.set(image, f.value);
    Raw raw(sizeof image);
    std::memcpy(raw.data(), &image, sizeof image);
    Raw expected = Fixture(ints, texts);
    // Compares the whole image, so a setter that strays into a gap between the fields fails too.
    // ASSERT stops at the first differing byte, whose index is the file offset.
    for (size_t i = 0; i < raw.size(); ++i) ASSERT_EQ(raw[i], expected[i]) << "byte " << i;
}

// A longer text keeps the first N characters, in N + 1 bytes; the byte after
// the field is not touched. A length byte above N reads as N characters.
template <typename Image>
void CheckCapacities(const std::vector<TextField<Image>>& texts) {
    for (const auto& f : texts) {
        if (f.capacity == 0) continue;
        // 0xEE is neither a letter of the test text nor one of the capacities, so a byte that was
        // not written can be told from one that was.
        Raw raw(sizeof(Image), 0xEE);
        Image image;
        std::memcpy(&image, raw.data(), raw.size());
        std::string longer;
        // Ten characters too many: a capacity of 5 gets A to O and must keep ABCDE.
        for (size_t i = 0; i < f.capacity + 10; ++i) longer += char('A' + i % 26);
        f.set(image, longer);
        std::memcpy(raw.data(), &image, raw.size());
        EXPECT_EQ(raw[f.offset], f.capacity) << f.name;
        EXPECT_EQ(std::string(raw.begin() + long(f.offset) + 1,
                              raw.begin() + long(f.offset + 1 + f.capacity)),
                  longer.substr(0, f.capacity))
            << f.name;
        // A field that ends with the image has no following byte, and the index would run past
        // raw.
        if (f.offset + 1 + f.capacity < raw.size()) {
            EXPECT_EQ(raw[f.offset + 1 + f.capacity], 0xEE) << f.name;
        }
        EXPECT_EQ(f.get(image), longer.substr(0, f.capacity)) << f.name;

        // raw still holds the full text set above, so a read that limits the length to the
        // capacity gives the same characters, while one that trusts 255 runs on into the following
        // bytes.
        raw[f.offset] = 255;  // a damaged length byte
        std::memcpy(&image, raw.data(), raw.size());
        EXPECT_EQ(f.get(image), longer.substr(0, f.capacity)) << f.name;
    }
}

TEST(RecordImages, ExitInfoFieldsLieAtTheirOffsets) {
    CheckReads(2363, ExitInfoInts, ExitInfoTexts);
    CheckWrites(ExitInfoInts, ExitInfoTexts);
    CheckCapacities(ExitInfoTexts);
}

TEST(RecordImages, ConfigRaFieldsLieAtTheirOffsets) {
    CheckReads(6331, ConfigRaInts, ConfigRaTexts);
    CheckWrites(ConfigRaInts, ConfigRaTexts);
    CheckCapacities(ConfigRaTexts);
}

TEST(RecordImages, ModemRaFieldsLieAtTheirOffsets) {
    CheckReads(1159, ModemRaInts, ModemRaTexts);
    CheckWrites(ModemRaInts, ModemRaTexts);
}

// Writes are checked by looking into Bytes and reads by copying bytes in, so the same mistake in
// both directions cannot cancel itself out.
TEST(RecordImages, IntegersAreLittleEndian) {
    LeU16 u16;
    u16 = 0xABCD;
    EXPECT_EQ(u16.Bytes[0], 0xCD);
    EXPECT_EQ(u16.Bytes[1], 0xAB);
    LeI32 i32;
    i32 = -2;
    EXPECT_EQ(std::vector<uint8_t>(i32.Bytes, i32.Bytes + 4),
              (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    i32 = 0x12345678;
    EXPECT_EQ(std::vector<uint8_t>(i32.Bytes, i32.Bytes + 4),
              (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));

    // The bytes 0x80 and 0x84 have their top bit set, so a read that widened them as signed bytes
    // would spoil the bits above them.
    const uint8_t bytes[4] = {0x01, 0x80, 0x03, 0x84};
    LeU32 u32;
    std::memcpy(&u32, bytes, 4);
    EXPECT_EQ(uint32_t(u32), 0x84038001u);
    LeI32 s32;
    std::memcpy(&s32, bytes, 4);
    EXPECT_EQ(int32_t(s32), int32_t(0x84038001u));
    LeI16 s16;
    std::memcpy(&s16, bytes, 2);
    // Only the first two bytes are copied: 0x8001 is 32769, and 32769 - 65536 = -32767.
    EXPECT_EQ(int16_t(s16), -32767);  // 0x8001
    std::memcpy(&u16, bytes, 2);
    EXPECT_EQ(uint16_t(u16), 0x8001);
    EXPECT_EQ(sizeof(LeU16) + sizeof(LeI16) + sizeof(LeU32) + sizeof(LeI32), 12u);  // no padding
}

TEST(RecordImages, ShortTextKeepsItsFirstCharacters) {
    ShortText<5> t;
    // Gives the characters past the length a known value, since the checks below look at them too.
    std::memset(&t, 0, sizeof t);
    t = "ABCDEFGH";
    EXPECT_EQ(t.Length, 5);
    EXPECT_EQ(t.Str(), "ABCDE");
    t = "XY";
    EXPECT_EQ(t.Length, 2);
    EXPECT_EQ(t.Str(), "XY");
    EXPECT_EQ(std::string(t.Chars, 5), "XYCDE");  // bytes past the length are left as they were
    t = "";
    EXPECT_TRUE(t.Empty());
    EXPECT_EQ(t.Str(), "");
    t.Length = 200;  // damaged
    // The damaged length is cut to the capacity of 5. The old characters appear again because
    // assigning the empty text set only the length.
    EXPECT_EQ(t.Str(), "XYCDE");

    // 255 is the most a length byte can count. Storing 300 without the limit would wrap to 44.
    ShortText<255> big;
    big = std::string(300, 'z');
    EXPECT_EQ(big.Length, 255);
    EXPECT_EQ(big.Str(), std::string(255, 'z'));
    EXPECT_EQ(sizeof(ShortText<35>), 36u);
}

// Looks at the raw bytes of an object, so it also finds characters left behind a zero length,
// which Str() would hide.
bool AllZero(const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Everything checked afterwards is first given a value other than its start value. A field added
// to the record needs a line in both halves, or a reset that forgets it passes unnoticed.
TEST(SessionRecordStart, ResetGivesFossilPort255AndEverythingElseZero) {
    Session.KitStarted = Session.LocalMode = Session.ExitInfoRead = Session.ConfigLoaded = true;
    Session.ClockFrozen = Session.AnsiMode = Session.AvatarMode = true;
    Session.LastKeyLocal = Session.HotKeysArmed = true;
    Session.ExitInfo.UserName = "JOHN SMITH";
    // No table above covers these two arrays; one byte set in each shows that the reset clears the
    // images whole, not just their named fields.
    Session.ExitInfo.Unused2264[98] = 1;
    Session.ConfigRa.Unused3088[0] = 1;
    Session.ConfigRa.SystemName = "BOARD";
    Session.ModemRa.SendBreak = 1;
    Session.Node = 3;
    Session.ComPort = 2;
    // Any number but 255, the one start value in this record that is not zero.
    Session.FossilPort = 1;
    Session.ProgramDir = "C:\\DOORS\\";
    Session.RaPath = "C:\\RA\\";
    Session.IdleTicks = Session.IdleTicksReported = Session.UsedTicks = 9;
    Session.LocalKeyBuffer = "a";
    Session.RemoteKeyBuffer = "b";
    Session.StopKeys = "c";
    // Two slots far apart are filled, and the loop after the reset looks at every slot.
    Session.HotKeyTable[59] = [] {};
    Session.HotKeyTable[150] = [] {};
    Session.TimeWarningHook = [](uint16_t) {};
    Session.InactivityHook = [](int16_t) { return true; };
    Session.LocalAttr = Session.RemoteAttr = 7;
    // This lives outside Session, yet ResetSession has to put it back as well.
    BbsFiles.LanguageTextCount = 4;
    Session.ChatStartText = "start";
    Session.ChatEndText = "end";

    ResetSession();

    const SessionRecord& s = Session;
    EXPECT_EQ(s.FossilPort, 255);
    EXPECT_FALSE(s.KitStarted || s.LocalMode || s.ExitInfoRead || s.ConfigLoaded || s.ClockFrozen);
    EXPECT_FALSE(s.AnsiMode || s.AvatarMode || s.LastKeyLocal || s.HotKeysArmed);
    EXPECT_TRUE(AllZero(&s.ExitInfo, sizeof s.ExitInfo));
    EXPECT_TRUE(AllZero(&s.ConfigRa, sizeof s.ConfigRa));
    EXPECT_TRUE(AllZero(&s.ModemRa, sizeof s.ModemRa));
    EXPECT_EQ(s.Node, 0);
    EXPECT_EQ(s.ComPort, 0);
    EXPECT_EQ(s.IdleTicks + s.IdleTicksReported + s.UsedTicks, 0);
    // The whole object is compared rather than its text, so a reset that only set the lengths to
    // zero would fail.
    for (const auto* text : {&s.ProgramDir, &s.RaPath, &s.LocalKeyBuffer, &s.RemoteKeyBuffer,
                             &s.StopKeys, &s.ChatStartText, &s.ChatEndText})
        EXPECT_TRUE(AllZero(text, sizeof *text));
    for (HotKeyProc slot : s.HotKeyTable) EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(s.TimeWarningHook, nullptr);
    EXPECT_EQ(s.InactivityHook, nullptr);
    EXPECT_EQ(s.LocalAttr, 0);
    EXPECT_EQ(s.RemoteAttr, 0);
    EXPECT_EQ(BbsFiles.LanguageTextCount, 0);
}

// Each floor's own state goes back with the record: a floor whose reset was
// never added would hand one case's leftovers to the next.
TEST(SessionRecordStart, ResetPutsEachFloorsOwnStateBack) {
    Line.ConKeyCount = 3;
    Line.LineOutputCount = 9;
    Line.Telnet.Mode = 2;
    // The column starts at 1, not 0, so clearing this state to zeros would not be enough.
    Line.LineWrap.Column = 80;
    Line.RemoteExtendedPending = true;
    Output.OutputCount = 5;
    Output.PendingCode = "`a";
    Output.AvatarInsertMode = true;
    Console.LastTickReading = 77;
    BbsFiles.LanguageTextCount = 4;
    // This name and the two flags ShowLanguageWarnings and LastChatSide have start values that are
    // not zero, so they are set to something else here and must come back as ENGLISH.RAL, true and
    // true.
    BbsFiles.DefaultLanguageFile = "OTHER.RAL";
    BbsFiles.ShowLanguageWarnings = false;
    Chat.InChat = true;
    Chat.LastChatSide = false;
    StartUp.NamedDropFile = "DOOR.SYS";
    StartUp.LogKnown = true;

    ResetSession();

    EXPECT_EQ(Line.ConKeyCount + Line.LineOutputCount + Line.Telnet.Mode, 0);
    EXPECT_EQ(Line.LineWrap.Column, 1);
    EXPECT_FALSE(Line.RemoteExtendedPending);
    EXPECT_EQ(Output.OutputCount, 0);
    EXPECT_TRUE(Output.PendingCode.Empty());
    EXPECT_FALSE(Output.AvatarInsertMode);
    EXPECT_EQ(Console.LastTickReading, 0u);
    EXPECT_EQ(BbsFiles.LanguageTextCount, 0);
    EXPECT_EQ(BbsFiles.DefaultLanguageFile.Str(), "ENGLISH.RAL");
    EXPECT_TRUE(BbsFiles.ShowLanguageWarnings);
    EXPECT_FALSE(Chat.InChat);
    EXPECT_TRUE(Chat.LastChatSide);
    EXPECT_TRUE(StartUp.NamedDropFile.Empty());
    EXPECT_FALSE(StartUp.LogKnown);
}

}  // namespace
}  // namespace door
