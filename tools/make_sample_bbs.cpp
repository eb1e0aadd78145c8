// Writes a small, complete BBS directory for trying the bulletin without a
// BBS, and for the end-to-end tests: the BBS's configuration (CONFIG.RA,
// MODEM.RA, LIMITS.RA, LANGUAGE.RA and a language file), the drop files for
// one caller (EXITINFO.BBS, DORINFO1.DEF, USERON.BBS), the history of
// callers (LASTCALL.BBS) and the bulletin's LAST.CTL.
//
//   lastcallers-sample-bbs DIR [BAUD [GRAPHICS]]
//
// BAUD 0 (the default) is a caller at the BBS's own keyboard; any other speed
// is a caller on line COM1. GRAPHICS is ansi (default), avatar or plain.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "door/core/record_images.h"
#include "kiva/version.h"

namespace {

using door::ConfigRaImage;
using door::ExitInfoImage;
using door::Le;

// Set once in main before the first file is written: absolute and without a closing slash (unless
// it is the root), so each user appends "/" and a name. Besides WriteFile, ConfigRa and LanguageRa
// read it, because their records carry full paths.
std::string directory;

// Replaces a file of the same name. One check after the write also catches a failed open, since a
// stream that did not open stays failed. A failure ends the program with status 1 and leaves the
// files written so far in place.
void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(directory + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "lastcallers-sample-bbs: cannot write %s/%s\n", directory.c_str(),
                     name.c_str());
        std::exit(1);
    }
}

// Takes the image's memory as the file's bytes, so Image must be a plain structure laid out
// exactly like the record, with no pointers in it.
template <typename Image>
std::string Bytes(const Image& image) {
    return std::string(reinterpret_cast<const char*>(&image), sizeof image);
}

// A length-prefixed text of the given capacity, as the BBS stores them.
void PutText(std::string& record, size_t offset, size_t capacity, const std::string& text) {
    // Longer text is cut to the capacity, which must fit the one length byte. The field takes
    // capacity + 1 bytes: "English" at offset 0 with capacity 20 puts 7 in byte 0 and the letters
    // in bytes 1 to 7, and bytes 8 to 20 keep the record's zeros. As many bytes are replaced as
    // are put in, so later offsets do not move.
    size_t n = std::min(capacity, text.size());
    record[offset] = static_cast<char>(n);
    record.replace(offset + 1, n, text.substr(0, n));
}

// Low byte first whatever the machine's own order: 2400 is 0x0960 and is stored as 60 09.
void PutWord(std::string& record, size_t offset, uint16_t value) {
    record[offset] = static_cast<char>(value & 0xFF);
    record[offset + 1] = static_cast<char>(value >> 8);
}

struct Caller {
    const char* Name;
    const char* Location;
    uint16_t Baud;
    int32_t TimesCalled;
    const char* LogOn;
    const char* LogOff;
};

// A dozen callers, oldest first: regulars, first-time callers, a caller with
// the longest name the BBS stores, and one record with empty fields.
const Caller history[] = {
    {"Marta Quillon", "Harbour City, NS", 2400, 212, "06:12", "06:40"},
    {"Dov Ashgrove", "Millbrook", 9600, 57, "07:03", "07:21"},
    {"Ines Valcourt", "Port Sallow", 14400, 1, "08:45", "09:02"},
    {"Theodric Almsworth-Penhallow Jr.", "Upper Fenwick Crossing", 19200, 33, "09:30", "10:15"},
    {"", "", 0, 0, "", ""},
    {"Kip Loranger", "Coldwater Bay", 28800, 1, "12:00", "12:07"},
    {"Sysop", "Local console", 0, 4120, "13:10", "13:55"},
    {"Odile Brennock", "St. Ambrose", 2400, 2, "15:22", "15:48"},
    {"Reuben Castellane", "Ironvale", 33600, 140, "17:05", "17:30"},
    {"Wynn Halloway", "Drumlin Falls", 14400, 1, "19:41", "20:03"},
    {"Petra Sundqvist", "North Tarrow", 9600, 88, "21:17", "21:59"},
    {"Lazlo Marchetti", "Eastport", 19200, 9, "23:02", "23:46"},
};

// Each record is 118 bytes, and the offsets leave room for the length bytes: the name fills 1 to
// 36, the location 73 to 98, the speed 99 and 100, the call count 101 to 104, the two times 105 to
// 110 and 111 to 116. Bytes not written stay zero. The file has no header, so the order of the
// history table is the order in the file.
std::string LastCall() {
    std::string bytes;
    for (const Caller& c : history) {
        std::string record(118, '\0');
        PutText(record, 1, 35, c.Name);
        PutText(record, 73, 25, c.Location);
        PutWord(record, 99, c.Baud);
        // The count has four bytes, low byte first: 4120 is 0x1018 and becomes 18 10 00 00.
        for (int i = 0; i < 4; ++i)
            record[101 + i] = static_cast<char>(uint32_t(c.TimesCalled) >> (8 * i));
        PutText(record, 105, 5, c.LogOn);
        PutText(record, 111, 5, c.LogOff);
        bytes += record;
    }
    return bytes;
}

// The braces zero the image first, so settings not named here are written as zero. The system's
// and sysop's names are repeated as plain text in DorInfo and have to be changed in both places.
std::string ConfigRa() {
    ConfigRaImage config{};
    const char* days[] = {"10:00", "08:00", "08:00", "08:00", "08:00", "08:00", "10:00"};
    for (int d = 0; d < 7; ++d) {
        config.PageStart[d] = days[d];
        config.PageEnd[d] = "22:30";
    }
    // The directories end in a slash here, unlike the global they are built from. TXT, MSGBASE and
    // SEMA are the ones main creates.
    config.TextPath = directory + "/TXT/";
    config.MsgBasePath = directory + "/MSGBASE/";
    config.SystemPath = directory + "/";
    config.SystemName = "Vorel Point BBS";
    config.SysopName = "Ansel Grimaud";
    config.LogFileName = directory + "/RA.LOG";
    config.DirectWrite = 1;
    config.StatusFore = 15;
    config.StatusBack = 1;
    config.StatusAlertFore = 14;
    config.StatusAlertBack = 4;
    config.MultiNode = 0;
    config.ShortLogLines = 0;
    config.SemaphorePath = directory + "/SEMA/";
    return Bytes(config);
}

std::string ModemRa() {
    door::ModemRaImage modem{};
    modem.SendBreak = 0;
    return Bytes(modem);
}

// Four records of 80 bytes, by rising security. The sample caller has security 100, so the third
// row is the one that agrees with the download limit of 2000 in ExitInfo.
std::string LimitsRa() {
    struct Level {
        uint16_t Security, Daily, Download;
    } levels[] = {{10, 30, 100}, {50, 60, 500}, {100, 90, 2000}, {255, 999, 9999}};
    std::string bytes;
    for (const Level& l : levels) {
        std::string record(80, '\0');
        PutWord(record, 0, l.Security);
        PutWord(record, 2, l.Daily);
        // Offsets 4 to 26 in steps of two are twelve words, all given the same download limit.
        for (size_t offset = 4; offset <= 26; offset += 2) PutWord(record, offset, l.Download);
        bytes += record;
    }
    return bytes;
}

// A single record. The second text must name the file main writes from EnglishRal, so the two
// names change together.
std::string LanguageRa() {
    std::string record(466, '\0');
    PutText(record, 0, 20, "English");
    PutText(record, 22, 60, directory + "/ENGLISH.RAL");
    PutText(record, 144, 60, directory + "/TXT/");
    return record;
}

// A compiled language file: the count, a position word per text, the texts.
// Position word P stands for file offset 255 * (P >> 8) + (P & 0xFF) + 1, and
// one byte separates each text from the next.
std::string EnglishRal() {
    // Texts that are not set below stay empty but still get a position word and a separator, so
    // every text keeps its number.
    std::vector<std::string> texts(489);
    // Text numbers count from 1, the vector from 0. A number outside 1 to 489 would write past the
    // vector.
    auto set = [&](int n, const char* text) { texts[n - 1] = text; };
    set(1, "Y Yes");
    set(2, "N No");
    set(37, "Sorry, but your access to this system has been suspended by the sysop.");
    set(40, "minutes");
    set(64, "Sorry, daily time limit exceeded -- call back tomorrow.");
    set(65, "WARNING -- Time remaining:");
    set(66, "* User Inactivity Timeout, Disconnecting *");
    set(67, "You are about to be disconnected for inactivity!");
    set(68, "YN= Continue? [Yes/no/=]");
    set(69, "Sysop breaking in for a chat:");
    set(71, "Sysop chat mode ended");
    set(117, "ON ");
    set(118, "OFF");
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 0; m < 12; ++m) set(384 + m, months[m]);
    set(489, "Nobody");

    size_t count = texts.size();
    std::string body;
    std::string words;
    // The first text starts behind the count and all the position words: 2 + 2 * 489 = 980.
    size_t offset = 2 + 2 * count;
    for (const std::string& text : texts) {
        // Turns the formula above around. For offset 980, p is 979, which is 3 * 255 + 214, so the
        // word is 0x03D6, and reading it gives 255 * 3 + 214 + 1 = 980. The quotient has to fit in
        // eight bits, which limits p to 65279; these texts stay far below that.
        size_t p = offset - 1;
        words.append(2, '\0');
        PutWord(words, words.size() - 2, uint16_t(((p / 255) << 8) | (p % 255)));
        body += text;
        body += '\0';
        // Must grow by just what went into body, separator included: after the five letters of "Y
        // Yes" the next text is at 986.
        offset += text.size() + 1;
    }
    std::string file(2, '\0');
    PutWord(file, 0, uint16_t(count));
    return file + words + body;
}

// The caller's name, place, security and time limit appear again in DorInfo, and the name in
// UserOn as well; the drop files describe one caller, so change them together. LastCaller is
// likewise the last row of the history table.
std::string ExitInfo(uint16_t baud, const std::string& graphics) {
    ExitInfoImage info{};
    info.Baud = baud;
    info.TotalCalls = 18734;
    info.LastCaller = "Lazlo Marchetti";
    info.UserName = "Rowan Tallis";
    info.Location = "Harbour City, NS";
    info.Address1 = "14 Quay Street";
    info.Handle = "Tallis";
    info.Comment = "Regular since the 2400 days";
    info.DataPhone = "555-0142";
    info.VoicePhone = "555-0199";
    info.LastTime = "21:40";
    info.LastDate = "12-20-26";
    // An avatar caller gets the ANSI bit too, plus the AVATAR bit in Attribute2; ansi sets only
    // the first of these two, plain neither.
    info.Attribute =
        door::AttrClearScreen | door::AttrMorePrompt | (graphics == "plain" ? 0 : door::AttrAnsi);
    info.Attribute2 = door::Attr2HotKeys | (graphics == "avatar" ? door::Attr2Avatar : 0);
    info.Flags[0] = 0x81;
    info.Credit = 250;
    info.MsgsPosted = 311;
    info.Security = 100;
    info.LastRead = 5120;
    info.TimesCalled = 642;
    info.Uploads = 17;
    info.Downloads = 203;
    info.UploadsK = 2048;
    info.DownloadsK = 40960;
    info.Elapsed = 12;
    info.ScreenLength = 24;
    info.Group = 1;
    info.FirstDate = "03-02-94";
    info.BirthDate = "07-19-71";
    info.SubDate = "01-01-27";
    info.Language = 1;
    info.DateFormat = 1;
    info.EventStartTime = "04:00";
    info.TimeLimit = 45;
    info.UserRecord = 57;
    info.DownloadLimit = 2000;
    info.TimeOfCreation = "17:00";
    info.StatusLine = 1;
    return Bytes(info);
}

// Plain text, one value to a line, so the order of the lines is the format. Speed 0 gives "COM0"
// and "0 BAUD,N,8,1"; 2400 gives "COM1" and "2400 BAUD,N,8,1". Both names are split into a first
// and a last name line.
std::string DorInfo(uint16_t baud, const std::string& graphics) {
    std::string g = graphics == "plain" ? "0" : graphics == "avatar" ? "2" : "1";
    return "Vorel Point BBS\r\nAnsel\r\nGrimaud\r\n" + std::string(baud ? "COM1" : "COM0") +
           "\r\n" + std::to_string(baud) +
           " BAUD,N,8,1\r\n0\r\nRowan\r\nTallis\r\nHarbour City, NS\r\n" + g + "\r\n100\r\n45\r\n";
}

std::string UserOn() {
    std::string record(214, '\0');
    PutText(record, 0, 35, "Rowan Tallis");
    record[72] = 1;
    return record;
}

}  // namespace

// All arguments are checked before anything is created, so a wrong speed or graphics word leaves
// the disk as it was.
int main(int argc, char** argv) {
    // Named as installed: the usage takes the name it was started by.
    std::string name = std::filesystem::path(argc > 0 ? argv[0] : "lastcallers-sample-bbs").filename();
    std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--version") return std::printf("%s %s\n", name.c_str(), KIVA_VERSION) < 0;
    bool help = first == "-h" || first == "--help";
    // DIR, BAUD and the graphics never begin with "-": such a word is an
    // option this program does not have, never a directory to make.
    bool wrong = argc < 2 || argc > 4;
    // Skipped when help is asked for, so --help followed by other words still prints the usage and
    // returns 0.
    for (int i = 1; i < argc && !help; ++i) wrong = wrong || argv[i][0] == '-';
    if (wrong || help) {
        std::fprintf(
            help ? stdout : stderr,
            "usage: %s DIR [BAUD [ansi|avatar|plain]]\n"
            "       %s --help | --version\n"
            "Writes a small sample BBS into DIR (made when missing). BAUD 0 (the\n"
            "default) is a caller at the BBS's own keyboard, any other speed one on\n"
            "COM1; the caller's terminal draws ANSI (the default), AVATAR or plain text.\n",
            name.c_str(), name.c_str());
        return help ? 0 : 2;
    }
    // Absolute, because the path is stored in the BBS's files and must hold from any working
    // directory. The normalising works on the text alone, so DIR need not exist yet; it can leave
    // a closing slash, which the loop below takes off.
    directory = std::filesystem::absolute(argv[1]).lexically_normal().string();
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    // The speed is a 16-bit field of the drop file.
    uint16_t baud = 0;
    if (argc > 2) {
        char* end = nullptr;
        unsigned long value = std::strtoul(argv[2], &end, 10);
        // strtoul alone would accept leading blanks or a plus sign, hence the test of the first
        // character, which also refuses an empty word. The end test refuses "2400x", and a number
        // too large for strtoul comes back as its greatest value and fails the range test.
        if (*argv[2] < '0' || *argv[2] > '9' || *end != '\0' || value > 65535) {
            std::fprintf(stderr, "lastcallers-sample-bbs: BAUD is a number from 0 to 65535\n");
            return 2;
        }
        baud = static_cast<uint16_t>(value);
    }
    std::string graphics = argc > 3 ? argv[3] : "ansi";
    if (graphics != "ansi" && graphics != "avatar" && graphics != "plain") {
        std::fprintf(stderr, "lastcallers-sample-bbs: graphics is ansi, avatar or plain\n");
        return 2;
    }
    std::error_code error;
    // The empty entry makes DIR itself. Directories already there are no error, and this form does
    // not throw: if DIR cannot be made, the first WriteFile stops the program.
    for (const char* sub : {"", "/TXT", "/MSGBASE", "/SEMA"})
        std::filesystem::create_directories(directory + sub, error);

    WriteFile("LAST.CTL",
              "11    Colour of the table rows\r\n14    Colour of a first-time caller's name\r\n");
    WriteFile("LASTCALL.BBS", LastCall());
    WriteFile("CONFIG.RA", ConfigRa());
    WriteFile("MODEM.RA", ModemRa());
    WriteFile("LIMITS.RA", LimitsRa());
    WriteFile("LANGUAGE.RA", LanguageRa());
    WriteFile("ENGLISH.RAL", EnglishRal());
    WriteFile("EXITINFO.BBS", ExitInfo(baud, graphics));
    WriteFile("DORINFO1.DEF", DorInfo(baud, graphics));
    WriteFile("USERON.BBS", UserOn());
    // The only standard output of a successful run, so a script can take the full path from it.
    std::printf("%s\n", directory.c_str());
    return 0;
}
