// The drop files: EXITINFO.BBS read whole and written back in place,
// DORINFO?.DEF field by field, USERON.BBS for the line number.
#include "door/bbsfiles/drop_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "door/core/session_record.h"
#include "door/session/drop_file_choice.h"
#include "session/session_files.h"
#include "support/case_name.h"

namespace door::test {
namespace {

// DORINFO?.DEF as the environment names it, as start-up passes it on.
void ReadDorInfoAsNamed() {
    // An unset variable is passed on as an empty text, so a null pointer is not turned into a
    // string and tests may leave either one unset.
    const char* named = getenv("DORINFO");
    const char* dorNode = getenv("DORNODE");
    ReadDorInfo(named ? named : "", dorNode ? dorNode : "");
}

// Session is the state all these tests share with the readers and the writer. Many tests preset a
// field with a value the file does not give, so that the check afterwards shows whether the read
// stored something there or left it alone.
class DropFilesTest : public SessionTest {
  protected:
    // A caller file read with the image compared byte for byte.
    std::string ImageBytes() const {
        // The length is given because the image holds zero bytes, at which a plain C string would
        // end. The result is a copy, so a later read does not change it.
        return std::string(reinterpret_cast<const char*>(&Session.ExitInfo), XiSize);
    }
};

// A 2363-byte file with a different value in every byte position.
std::string PatternedExitInfo() {
    std::string bytes(XiSize, '\0');
    // The values run 3, 10, 17 and so on, cut to a byte. As 7 is odd, 256 positions in a row all
    // differ before the run repeats, so an image shifted by a few bytes fails the comparison in
    // every byte.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

TEST_F(DropFilesTest, ExitInfoIsTakenWholeAndItsTerminalBitsRead) {
    std::string file = PatternedExitInfo();
    file[XiAttribute] = 8;   // ANSI
    file[XiAttribute2] = 0;  // no AVATAR
    // The limit has to be above zero here: a limit of 0 comes back as 1, and the image would no
    // longer equal the file byte for byte.
    PutU16(file, XiTimeLimit, 44);
    Dir.Write("EXITINFO.BBS", file);
    // Preset to true, so that the false expected below can only come from the read.
    Session.AvatarMode = true;
    ReadExitInfo();
    EXPECT_TRUE(Session.ExitInfoRead);
    EXPECT_EQ(ByteDifferences(ImageBytes(), file), "");
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 44);
    EXPECT_TRUE(Session.AnsiMode);
    EXPECT_FALSE(Session.AvatarMode);

    // 0xF7 is 255 - 8. With every other bit set, AnsiMode turns false only if the reader tests bit
    // 8 alone and not the whole byte for being nonzero.
    file[XiAttribute] = static_cast<char>(0xF7);  // every bit but ANSI
    file[XiAttribute2] = 2;
    Dir.Write("EXITINFO.BBS", file);
    ReadExitInfo();
    EXPECT_FALSE(Session.AnsiMode);
    EXPECT_TRUE(Session.AvatarMode);
}

// The last argument is the time limit. This is a field where the image may differ from the file
// after a read: 0 minutes become 1.
TEST_F(DropFilesTest, NoMinutesLeftMeansOne) {
    Dir.Write("EXITINFO.BBS", ExitInfoFile("JOHN SMITH", 2400, 0));
    ReadExitInfo();
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 1);
}

TEST_F(DropFilesTest, ShortExitInfoFillsOnlyItsBytes) {
    std::string file = PatternedExitInfo().substr(0, 2000);
    Dir.Write("EXITINFO.BBS", file);
    ReadExitInfo();
    std::string image = ImageBytes();
    // The file ends 363 bytes before the image does (2363 - 2000). After this first read that rest
    // is still zero, as the fresh session left it.
    EXPECT_EQ(ByteDifferences(image, file + std::string(XiSize - 2000, '\0')), "");

    // Read again later (after an external program): the rest keeps what the
    // image held.
    std::memset(&Session.ExitInfo, 0xAA, XiSize);
    // If the reader cleared the image first, the last 363 bytes would come back as 0 and not as
    // 0xAA.
    ReadExitInfo();
    image = ImageBytes();
    EXPECT_EQ(ByteDifferences(image, file + std::string(XiSize - 2000, '\xAA')), "");
}

// Both files are present with different callers, so the user name tells which one was read. The
// order matters: the variables are set first, then DetectHost runs, then ReadDropFiles.
TEST_F(DropFilesTest, DorInfoVariableSkipsExitInfo) {
    Dir.Write("EXITINFO.BBS", ExitInfoFile("JOHN SMITH", 2400, 25));
    Dir.Write("DORINFO1.DEF", DorInfoFile({"BBS", "A", "B", "COM1", "2400 BAUD", "0", "ANN",
                                           "CALLER", "TOWN", "1", "100", "30"}));
    setenv("DORINFO", "DORINFO1.DEF", 1);
    setenv("DORNODE", "1", 1);
    DetectHost();
    ReadDropFiles();
    EXPECT_FALSE(Session.ExitInfoRead);
    EXPECT_EQ(Session.ExitInfo.UserName.Str(), "ANN CALLER");
}

// DORINFO names the file and its line when CONFIG.RA was not loaded.
struct NodeCase {
    const char* dorNode;  // nullptr: unset
    // The line number the read must leave in Session.Node.
    int node;
};

class DorInfoNodeTest : public DropFilesTest, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(DorInfoNodeTest, NodeFromTheNameOrDorNode) {
    std::filesystem::create_directories(Dir.Path() + "/ra");
    Dir.Write("ra/DORINFO3.DEF", DorInfoFile({"BBS", "A", "B", "COM2"}));
    // KivaDrives maps drive C: to the test's directory, so the DOS path in DORINFO leads to
    // ra/DORINFO3.DEF there, although the directory's name differs in case.
    setenv("KivaDrives", ("C=" + Dir.Path()).c_str(), 1);
    setenv("DORINFO", "C:\\RA\\DORINFO3.DEF", 1);
    if (GetParam().dorNode) setenv("DORNODE", GetParam().dorNode, 1);
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.ComPort, 2);  // the file DORINFO names was read
    EXPECT_EQ(Session.Node, GetParam().node);
}

INSTANTIATE_TEST_SUITE_P(Cases, DorInfoNodeTest,
                         ::testing::Values(NodeCase{nullptr, 3}, NodeCase{"5", 5},
                                           NodeCase{" 7 ", 7}, NodeCase{"12", 1}, NodeCase{"0", 1},
                                           NodeCase{"261", 5}, NodeCase{"X", 1}),
                         [](const ::testing::TestParamInfo<NodeCase>& c) {
                             // Test names may hold only letters, digits and underscores, so the
                             // value goes through CaseName. The unset case is split off first
                             // because its null pointer is no text.
                             return c.param.dorNode ? "DorNode_" + CaseName(c.param.dorNode)
                                                    : std::string("DorNodeUnset");
                         });

TEST_F(DropFilesTest, DorInfoValueWithoutDigitBeforeDefGivesNodeOne) {
    // The first value is too short to end in .DEF; the other two have a letter where the digit
    // would be.
    for (const char* value : {"ab", "DORINFOX.DEF", "D.DEF"}) {
        Dir.Write(value, DorInfoFile({"BBS", "A", "B", "COM1"}));
        setenv("DORINFO", value, 1);
        // Starts from 9 in each round, so that the 1 must be stored by the read and is not left
        // over from the round before.
        Session.Node = 9;
        ReadDorInfoAsNamed();
        EXPECT_EQ(Session.ComPort, 1) << value;
        EXPECT_EQ(Session.Node, 1) << value;
    }
}

// Once CONFIG.RA is loaded, neither the path in DORINFO nor the 3 in its name counts. The two
// files differ in their port, so COM1 shows that DORINFO1.DEF was taken.
TEST_F(DropFilesTest, DorInfoWhileConfigLoadedReadsDorInfo1FromDropDir) {
    std::filesystem::create_directories(Dir.Path() + "/other");
    Dir.Write("other/DORINFO3.DEF", DorInfoFile({"BBS", "A", "B", "COM3"}));
    Dir.Write("DORINFO1.DEF", DorInfoFile({"BBS", "A", "B", "COM1"}));
    setenv("DORINFO", "other/DORINFO3.DEF", 1);
    Session.ConfigLoaded = true;
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.ComPort, 1);
    EXPECT_EQ(Session.Node, 1);
}

TEST_F(DropFilesTest, PortFromLineFour) {
    // The port is the digit right after COM, whatever follows it. A line too short to have one
    // gives 0.
    struct {
        const char* line;
        int port;
    } cases[] = {{"COM2", 2}, {"COM0", 0}, {"COM1 extra", 1}, {"CO", 0}, {"", 0}};
    Session.ExitInfoRead = true;
    Session.ConfigLoaded = true;
    for (auto& c : cases) {
        Dir.Write("DORINFO1.DEF", DorInfoFile({"BBS", "A", "B", c.line}));
        // No case expects 77, so a port that is not stored at all fails too, even where 0 is
        // wanted.
        Session.ComPort = 77;
        ReadDorInfoAsNamed();
        EXPECT_EQ(Session.ComPort, c.port) << c.line;
    }
}

TEST_F(DropFilesTest, SpeedIsTheNumberBeforeTheFirstBlank) {
    // The blank is needed: "2400" alone gives 0, while "2400 BAUD" gives 2400. Text before the
    // blank that is no number gives 0 as well.
    struct {
        const char* line;
        int baud;
    } cases[] = {
        {"2400 BAUD,N,8,1", 2400}, {"19200 BAUD", 19200}, {"2400", 0}, {"0 BAUD,N,8,1", 0}, {"", 0},
        {"FAST LINE", 0}};
    for (auto& c : cases) {
        Dir.Write("DORINFO1.DEF", DorInfoFile({"BBS", "A", "B", "COM1", c.line}));
        // Preset to 1, so the cases that want 0 prove that 0 is written.
        Session.ExitInfo.Baud = 1;
        ReadDorInfoAsNamed();
        EXPECT_EQ(Session.ExitInfo.Baud, c.baud) << c.line;
    }
}

TEST_F(DropFilesTest, GraphicsLineSetsTerminalModes) {
    // The value adds bits to the fixed ones: 1 adds 8 to Attribute (6 + 8 = 14), 2 adds 2 to
    // Attribute2 (1 + 2 = 3), and 3 adds both. An empty line counts as 0, and "31" gives the same
    // as "3".
    struct {
        const char* line;
        bool avatar;
        uint8_t attribute, attribute2;  // with the fixed bits 6 and 1
    } cases[] = {{"0", false, 6, 1}, {"1", false, 14, 1}, {"2", true, 6, 3},
                 {"3", true, 14, 3}, {"", false, 6, 1},   {"31", true, 14, 3}};
    for (auto& c : cases) {
        Dir.Write("DORINFO1.DEF", DorInfoFile({"BBS", "A", "B", "COM1", "2400 BAUD", "0", "ANN",
                                               "CALLER", "TOWN", c.line, "50", "20"}));
        // A fresh image each round keeps the bits of one case from showing up in the next.
        Session.ExitInfo = ExitInfoImage{};
        Session.AnsiMode = true;  // as start-up leaves it
        Session.AvatarMode = false;
        ReadDorInfoAsNamed();
        // The graphics line does not turn AnsiMode off. With "0" the ANSI bit is missing from
        // Attribute, yet the mode stays on.
        EXPECT_TRUE(Session.AnsiMode) << c.line;
        EXPECT_EQ(Session.AvatarMode, c.avatar) << c.line;
        EXPECT_EQ(Session.ExitInfo.Attribute, c.attribute) << c.line;
        EXPECT_EQ(Session.ExitInfo.Attribute2, c.attribute2) << c.line;
    }
}

// A caller taken from DORINFO alone, whatever the file's line ends.
class DorInfoCallerTest : public DropFilesTest,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(DorInfoCallerTest, EveryFieldIsTaken) {
    // The blanks before JOHN and after SYSOP must go, and the two lines are joined with one blank
    // to make the sysop's name.
    Dir.Write("DORINFO1.DEF", DorInfoFile({"THE BBS", " JOHN", "SYSOP ", "COM2", "9600 BAUD,N,8,1",
                                           "1", "ANN", "CALLER", "SOME TOWN", "1", "100", "30"},
                                          GetParam()) +
                                  "\x1A"
                                  "garbage\r\n");
    ReadDorInfoAsNamed();
    const ExitInfoImage& info = Session.ExitInfo;
    EXPECT_EQ(Session.ConfigRa.SystemName.Str(), "THE BBS");
    EXPECT_EQ(Session.ConfigRa.SysopName.Str(), "JOHN SYSOP");
    EXPECT_EQ(Session.ComPort, 2);
    EXPECT_EQ(info.Baud, 9600);
    EXPECT_EQ(info.WantChat, 1);
    EXPECT_EQ(info.UserName.Str(), "ANN CALLER");
    EXPECT_EQ(info.Location.Str(), "SOME TOWN");
    EXPECT_EQ(info.Security, 100);
    EXPECT_EQ(info.TimeLimit, 30);
    // No line of the file gives the screen length, the language or the date format; the record
    // must hold these values all the same.
    EXPECT_EQ(info.ScreenLength, 23);
    EXPECT_EQ(info.Language, 1);
    EXPECT_EQ(info.DateFormat, 1);
    EXPECT_EQ(Session.Node, 1);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, DorInfoCallerTest, ::testing::Values("\r\n", "\n", "\r"),
                         [](const ::testing::TestParamInfo<const char*>& c) {
                             // A line end cannot be part of a test name, so each one gets a word.
                             // The comparison is made on std::string because comparing the
                             // pointers would not compare the texts.
                             return std::string(c.param) == "\r\n" ? "CrLf"
                                    : std::string(c.param) == "\n" ? "Lf"
                                                                   : "Cr";
                         });

TEST_F(DropFilesTest, DorInfoFieldEdges) {
    // Missing lines read as empty texts; a long line keeps its first 80
    // characters and the rest of it is skipped, not read as the next line.
    Dir.Write("DORINFO1.DEF", std::string(5000, 'N') +
                                  "\r\nJO\r\nSMITH\r\nCOM1\r\n"
                                  "2400 BAUD\r\n11\r\n" +
                                  std::string(30, 'F') + "\r\n  \r\n");
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.ConfigRa.SystemName.Str(), std::string(30, 'N'));
    EXPECT_EQ(Session.ComPort, 1);
    EXPECT_EQ(Session.ExitInfo.WantChat, 0);  // only exactly "1" asks for a chat
    EXPECT_EQ(Session.ExitInfo.UserName.Str(), std::string(30, 'F'));  // line 8 blank
    EXPECT_TRUE(Session.ExitInfo.Location.Empty());
    // A missing time line leaves 0 here; the step from 0 to 1 that ReadExitInfo makes does not
    // apply.
    EXPECT_EQ(Session.ExitInfo.TimeLimit, 0);
}

TEST_F(DropFilesTest, WithExitInfoReadOnlyTheSystemNamesAreTaken) {
    Dir.Write("DORINFO1.DEF", DorInfoFile({"THE BBS", "JOHN", "SYSOP", "COM2", "9600 BAUD", "1",
                                           "ANN", "CALLER", "TOWN", "3", "100", "30"}));
    Session.ExitInfoRead = true;
    Session.ExitInfo.UserName = "REAL CALLER";
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.ConfigRa.SystemName.Str(), "THE BBS");
    EXPECT_EQ(Session.ConfigRa.SysopName.Str(), "JOHN SYSOP");
    EXPECT_EQ(Session.ExitInfo.UserName.Str(), "REAL CALLER");
    // The file says 9600 and graphics 3, so a speed of 0 and AvatarMode off show that its caller
    // lines were passed over.
    EXPECT_EQ(Session.ExitInfo.Baud, 0);
    EXPECT_FALSE(Session.AvatarMode);

    // With CONFIG.RA loaded as well, only the port comes from the file.
    Session.ConfigLoaded = true;
    Session.ConfigRa.SystemName = "CONFIG BBS";
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.ConfigRa.SystemName.Str(), "CONFIG BBS");
    EXPECT_EQ(Session.ComPort, 2);
}

// With the caller already known from EXITINFO.BBS the file may be missing without an error. The
// port and the line number do not keep their old values, though: 3 becomes 0 and 5 becomes 1.
TEST_F(DropFilesTest, MissingDorInfoAfterExitInfoIsQuiet) {
    Session.ExitInfoRead = true;
    Session.ComPort = 3;
    Session.Node = 5;
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.ComPort, 0);
    EXPECT_EQ(Session.Node, 1);
}

TEST_F(DropFilesTest, UserOnLastMatchWinsAndShortRecordIsIgnored) {
    Session.ExitInfoRead = true;
    Session.ExitInfo.UserName = "JOHN SMITH";
    std::string damaged = UserOnRecord("JOHN SMITH", 9);
    damaged[0] = '\xFF';  // a length byte beyond the field: never the caller's name
    Dir.Write("USERON.BBS", UserOnRecord("JOHN SMITH", 2) + UserOnRecord("JOHN SMITH", 4) +
                                UserOnRecord("john smith", 3) + UserOnRecord("JOHN", 5) +
                                UserOnRecord("JOHN SMITHS", 6) + damaged +
                                UserOnRecord("JOHN SMITH", 7).substr(0, 200));
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.Node, 4);

    // Its value is taken as it is, without a range check.
    Dir.Write("USERON.BBS", UserOnRecord("JOHN SMITH", 200));
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.Node, 200);
}

TEST_F(DropFilesTest, UserOnIsScannedForOneRecordPerLineNumberOnly) {
    Session.ExitInfoRead = true;
    Session.ExitInfo.UserName = "JOHN SMITH";
    std::string others;
    for (int i = 0; i < 255; ++i) others += UserOnRecord("SOMEONE ELSE", 1);
    // The 256th record is still read; a 257th is past what the file can hold.
    Dir.Write("USERON.BBS", others + UserOnRecord("JOHN SMITH", 9) + UserOnRecord("JOHN SMITH", 4));
    // The 255 others and the first JOHN SMITH make 256 records. As the last match wins, reading
    // record 257 would give 4 and not 9.
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.Node, 9);
}

TEST_F(DropFilesTest, DorInfoIsReadNoFurtherThanItsLinesCanReach) {
    // Lines that begin within the first 64 KiB are read; after an endless
    // first line nothing more is.
    Dir.Write("DORINFO1.DEF", std::string(60000, 'N') + "\r\nJO\r\nSMITH\r\nCOM3\r\n");
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.ComPort, 3);
    EXPECT_EQ(Session.ConfigRa.SysopName.Str(), "JO SMITH");
    Dir.Write("DORINFO1.DEF", std::string(70000, 'N') + "\r\nJO\r\nSMITH\r\nCOM3\r\n");
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.ComPort, 0);
    EXPECT_EQ(Session.ConfigRa.SystemName.Str(), std::string(30, 'N'));
    EXPECT_TRUE(Session.ConfigRa.SysopName.Empty());
}

// A FIFO (no writer ever comes) or a device where a drop file belongs is
// refused at once, as a file that cannot be opened.
TEST_F(DropFilesTest, StrangeDropFilesFailAsUnopenable) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "/dev/zero");
        for (const char* name : {"EXITINFO.BBS", "DORINFO1.DEF", "USERON.BBS"}) {
            std::string path = Dir.Path() + "/" + name;
            // Clears what the round before left under this name; for a link, remove takes the link
            // itself and not what it points to.
            std::filesystem::remove(path);
            if (fifo)
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            else
                std::filesystem::create_symlink("/dev/zero", path);
        }
        ResetSession();
        // The door ends early with a message but with exit code 0, unlike a read error after a
        // successful open, which gives 30.
        EXPECT_EQ(RunDoorEndingEarly([] { ReadExitInfo(); }), 0);
        EXPECT_EQ(CountOnScreen("\xFE Error opening EXITINFO.BBS!"), 1);
        ResetSession();
        // The flag has to be false here, because with EXITINFO.BBS read a DORINFO file that cannot
        // be opened is no error.
        Session.ExitInfoRead = false;
        EXPECT_EQ(RunDoorEndingEarly([] { ReadDorInfoAsNamed(); }), 0);
        EXPECT_EQ(CountOnScreen("\xFE Error opening DORINFO?.DEF!"), 1);
        // USERON.BBS is passed over quietly, as a missing one is.
        ResetSession();
        Session.ExitInfoRead = true;
        Session.ExitInfo.UserName = "JOHN SMITH";
        // The FIFO or link must go first: writing through it would wait for a reader or end up in
        // /dev/zero, and no regular file would be made.
        std::filesystem::remove(Dir.Path() + "/DORINFO1.DEF");
        Dir.Write("DORINFO1.DEF", DorInfoFile({"BBS", "A", "B", "COM2"}));
        EXPECT_EQ(RunDoor([] { ReadDorInfoAsNamed(); }), 0);
        EXPECT_EQ(Session.ComPort, 2);
        EXPECT_EQ(Session.Node, 1);
        std::filesystem::remove(Dir.Path() + "/DORINFO1.DEF");
    }
}

TEST_F(DropFilesTest, MultiNodeKeepsDropFilesInTheCurrentDirectory) {
    std::filesystem::create_directories(Dir.Path() + "/sys");
    Session.RaPath = Dir.Path() + "/sys/";
    Dir.Write("sys/EXITINFO.BBS", ExitInfoFile("SYSTEM DIR", 2400, 10));
    Dir.Write("sys/DORINFO1.DEF", DorInfoFile({"BBS", "A", "B", "COM3"}));
    Dir.Write("sys/USERON.BBS", UserOnRecord("LINE DIR", 6) + UserOnRecord("SYSTEM DIR", 7));
    Dir.Write("EXITINFO.BBS", ExitInfoFile("LINE DIR", 2400, 10));
    Dir.Write("DORINFO1.DEF", DorInfoFile({"BBS", "A", "B", "COM2"}));
    Dir.Write("USERON.BBS", UserOnRecord("LINE DIR", 8));

    Session.ConfigRa.MultiNode = 1;
    ReadExitInfo();
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.ExitInfo.UserName.Str(), "LINE DIR");
    EXPECT_EQ(Session.ComPort, 2);
    EXPECT_EQ(Session.Node, 6);  // USERON.BBS is always the system directory's

    // The files stay as they are; only the flag changes, and the caller and the port now come from
    // the system directory too.
    Session.ConfigRa.MultiNode = 0;
    ReadExitInfo();
    ReadDorInfoAsNamed();
    EXPECT_EQ(Session.ExitInfo.UserName.Str(), "SYSTEM DIR");
    EXPECT_EQ(Session.ComPort, 3);
    EXPECT_EQ(Session.Node, 7);
}

TEST_F(DropFilesTest, WriteBackPutsTheImageOverTheStartAndKeepsLaterBytes) {
    std::string file = PatternedExitInfo() + std::string(300, '\x5A');
    Dir.Write("EXITINFO.BBS", file);
    // The read has to come first: it fills the image and sets ExitInfoRead, without which
    // WriteExitInfo writes nothing.
    ReadExitInfo();
    Session.ExitInfo.TimeLimit = 12;
    // Single-digit values show that the time of creation is padded with zeros: 9 and 5 give
    // "09:05".
    Now.Hour = 9;
    Now.Minute = 5;
    WriteExitInfo();
    std::string written = Dir.Read("EXITINFO.BBS");
    ASSERT_EQ(written.size(), file.size());
    EXPECT_EQ(GetU16(written, XiTimeLimit), 12);
    EXPECT_EQ(GetText(written, XiTimeOfCreation), "09:05");
    // Every other byte as read.
    std::string expected = file;
    PutU16(expected, XiTimeLimit, 12);
    PutText(expected, XiTimeOfCreation, "09:05");
    EXPECT_EQ(ByteDifferences(written, expected), "");
}

// Another local user who may only read EXITINFO.BBS holds a read lock on
// it: the caller's record still goes back.
TEST_F(DropFilesTest, AReadersLockDoesNotKeepTheWriteBackOut) {
    std::string file = PatternedExitInfo();
    Dir.Write("EXITINFO.BBS", file);
    // Other users get read access only, and the directory is opened to them next so that they can
    // reach the file at all.
    chmod((Dir.Path() + "/EXITINFO.BBS").c_str(), 0644);
    OpenToEveryone(Dir.Path());
    ReadExitInfo();
    Session.ExitInfo.TimeLimit = 12;
    // The lock must be held while WriteExitInfo runs, so this object has to stay in scope until
    // then.
    ReaderLock reader(Dir.Path() + "/EXITINFO.BBS");
    // Without a lock in place the write would succeed anyway and the test would show nothing, so
    // it stops here.
    ASSERT_TRUE(reader.Held());
    WriteExitInfo();
    EXPECT_EQ(GetU16(Dir.Read("EXITINFO.BBS"), XiTimeLimit), 12);
}

TEST_F(DropFilesTest, WriteBackOfAShortFileWritesTheWholeImage) {
    std::string file = ExitInfoFile("JOHN SMITH", 2400, 25).substr(0, 2000);
    Dir.Write("EXITINFO.BBS", file);
    ReadExitInfo();
    WriteExitInfo();
    std::string written = Dir.Read("EXITINFO.BBS");
    // The file grows from 2000 to 2363 bytes; the added 363 come from the image, where they are
    // still zero.
    ASSERT_EQ(written.size(), XiSize);
    std::string expected = file + std::string(XiSize - 2000, '\0');
    PutText(expected, XiTimeOfCreation, "17:30");
    EXPECT_EQ(ByteDifferences(written, expected), "");
}

TEST_F(DropFilesTest, NothingIsWrittenForACallerFromDorInfoAlone) {
    std::string file = ExitInfoFile("OTHER", 2400, 25);
    Dir.Write("EXITINFO.BBS", file);
    Dir.Write("DORINFO1.DEF", DorInfoFile({"BBS", "A", "B", "COM1", "2400 BAUD", "0", "ANN",
                                           "CALLER", "TOWN", "1", "100", "30"}));
    setenv("DORINFO", "DORINFO1.DEF", 1);
    setenv("DORNODE", "2", 1);
    DetectHost();
    ReadDropFiles();
    // Makes sure a caller was really taken from DORINFO1.DEF; with no name at all, the write would
    // be held back for the other reason, tested below.
    ASSERT_EQ(Session.ExitInfo.UserName.Str(), "ANN CALLER");
    WriteExitInfo();
    EXPECT_EQ(ByteDifferences(Dir.Read("EXITINFO.BBS"), file), "");

    // Nor for a record without a name.
    Session.ExitInfoRead = true;
    // With the flag now set, the empty name is the only thing left that keeps the file unchanged.
    Session.ExitInfo.UserName = "";
    WriteExitInfo();
    EXPECT_EQ(ByteDifferences(Dir.Read("EXITINFO.BBS"), file), "");
}

// Reading this process's memory at offset 0 fails after a successful open:
// a read error in the middle of a drop file, as a failing disk gives.
constexpr const char* FailingFile = "/proc/self/mem";

TEST_F(DropFilesTest, ReadErrorAfterOpenIsARunTimeFailure) {
    std::filesystem::create_symlink(FailingFile, Dir.Path() + "/EXITINFO.BBS");
    EXPECT_EQ(RunDoorEndingEarly([] { ReadExitInfo(); }), 30);

    std::filesystem::create_symlink(FailingFile, Dir.Path() + "/DORINFO1.DEF");
    // With this flag a missing DORINFO file is passed over quietly, but one that opens and then
    // fails to read still ends the door with 30.
    Session.ExitInfoRead = true;
    EXPECT_EQ(RunDoorEndingEarly([] { ReadDorInfoAsNamed(); }), 30);
}

// USERON.BBS only refines the line number, so a read error there does not end the door as it does
// for the other two files. The line number stays 1, and the DORINFO file missing here is quiet as
// well.
TEST_F(DropFilesTest, ReadErrorInUserOnEndsTheScanQuietly) {
    std::filesystem::create_symlink(FailingFile, Dir.Path() + "/USERON.BBS");
    Session.ExitInfoRead = true;
    Session.ExitInfo.UserName = "JOHN SMITH";
    EXPECT_EQ(RunDoor([] { ReadDorInfoAsNamed(); }), 0);
    EXPECT_EQ(Session.Node, 1);
}

}  // namespace
}  // namespace door::test
