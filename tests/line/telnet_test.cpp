// The telnet parser on its own: a table of byte sequences, each fed whole,
// split in two at every position and fed byte by byte, must give the same
// data and the same answers; negotiation between two doors ends; garbage
// never yields protocol bytes or more data than was fed.
#include "door/line/telnet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace door {
namespace {

using namespace std::string_literals;

std::string Feed(TelnetState& st, std::string_view in, std::string* replies) {
    std::string data;
    TelnetReceive(st, reinterpret_cast<const uint8_t*>(in.data()), in.size(), data, *replies);
    return data;
}

struct Case {
    const char* Name;
    bool Offered;  // the door made its offers before the input came
    std::string In;
    std::string Data;
    std::string Replies;
};

const std::string IAC = "\xFF", WILL = "\xFB", WONT = "\xFC", DO = "\xFD", DONT = "\xFE",
                  SB = "\xFA", SE = "\xF0";
const std::string ECHO = "\x01", SGA = "\x03", BIN = "\x00"s, TTYPE = "\x18", NAWS = "\x1F";

const std::vector<Case> Cases = {
    {"plain text", true, "hello", "hello", ""},
    {"cr lf is one cr", true, "a\r\nb", "a\rb", ""},
    {"cr nul is one cr", true, "a\r\0b"s, "a\rb", ""},
    {"bare cr", true, "a\rb", "a\rb", ""},
    {"two enters", true, "\r\n\r\0"s, "\r\r", ""},
    {"cr cr lf", true, "\r\r\n", "\r\r", ""},
    {"lf alone stays", true, "a\nb", "a\nb", ""},
    {"nul alone stays", true, "a\0b"s, "a\0b"s, ""},
    {"escaped 0xff is data", true, "x" + IAC + IAC + "y", "x\xFFy", ""},
    {"cr then escaped 0xff", true, "\r" + IAC + IAC, "\r\xFF", ""},
    {"lf after cr and a command is still dropped", true, "\r" + IAC + "\xF1\n", "\r", ""},
    {"nop ga ayt brk dropped", true,
     "a" + IAC + "\xF1" + IAC + "\xF9" + IAC + "\xF6" + IAC + "\xF3" + "b", "ab", ""},
    {"stray se dropped", true, "a" + IAC + SE + "b", "ab", ""},
    {"invalid command byte dropped", true, "a" + IAC + "Ab", "ab", ""},
    {"subnegotiation dropped", true, "k" + IAC + SB + TTYPE + "\0xterm"s + IAC + SE + "m", "km",
     ""},
    {"subnegotiation with escaped 0xff", true,
     IAC + SB + NAWS + "\0\xFF\xFF\0\x18"s + IAC + SE + "z", "z", ""},
    {"command inside a subnegotiation ends it", true,
     IAC + SB + "\x05\x06" + IAC + DO + TTYPE + "z", "z", IAC + WONT + TTYPE},
    {"agreement to the offers is not answered", true,
     IAC + DO + ECHO + IAC + DO + SGA + IAC + WILL + SGA + IAC + DO + BIN + IAC + WILL + BIN + "k",
     "k", ""},
    {"a repeated agreement is not answered", true, IAC + DO + ECHO + IAC + DO + ECHO, "", ""},
    {"refusing an offer is not answered", true, IAC + DONT + BIN + IAC + WONT + BIN, "", ""},
    {"switching off after agreement is agreed once", true,
     IAC + DO + ECHO + IAC + DONT + ECHO + IAC + DONT + ECHO, "", IAC + WONT + ECHO},
    {"caller switching sga off then on", true,
     IAC + WILL + SGA + IAC + WONT + SGA + IAC + WILL + SGA, "", IAC + DONT + SGA + IAC + DO + SGA},
    {"requests without an offer are agreed once", false,
     IAC + DO + ECHO + IAC + DO + ECHO + IAC + WILL + BIN + IAC + WILL + BIN, "",
     IAC + WILL + ECHO + IAC + DO + BIN},
    {"other options refused", true, IAC + DO + TTYPE + IAC + WILL + NAWS, "",
     IAC + WONT + TTYPE + IAC + DONT + NAWS},
    {"caller's echo refused", true, IAC + WILL + ECHO, "", IAC + DONT + ECHO},
    {"switching off what is off is not answered", true, IAC + DONT + TTYPE + IAC + WONT + NAWS, "",
     ""},
    {"option byte 0xff", true, IAC + DO + IAC + "a", "a", IAC + WONT + IAC},
    {"flood of 0xff", true, std::string(9, '\xFF') + "\xFF" + "q", std::string(5, '\xFF') + "q",
     ""},
    {"long subnegotiation dropped to its end", true,
     IAC + SB + std::string(5000, 'x') + "ok" + IAC + SE + "k2", "k2", ""},
    {"binary bytes pass", true, "\x80\xFE\x01\x1B[A", "\x80\xFE\x01\x1B[A", ""},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

class TelnetTable : public ::testing::TestWithParam<Case> {};

TelnetState Start(bool offered) {
    TelnetState st{};
    if (offered) TelnetOffer(st);
    return st;
}

TEST_P(TelnetTable, SameResultHoweverTheInputIsSplit) {
    const Case& c = GetParam();
    for (size_t cut = 0; cut <= c.In.size(); ++cut) {
        TelnetState st = Start(c.Offered);
        std::string replies;
        std::string data = Feed(st, c.In.substr(0, cut), &replies);
        data += Feed(st, c.In.substr(cut), &replies);
        EXPECT_EQ(data, c.Data) << "split at " << cut;
        EXPECT_EQ(replies, c.Replies) << "split at " << cut;
    }
    TelnetState st = Start(c.Offered);
    std::string data, replies;
    for (char b : c.In) data += Feed(st, std::string(1, b), &replies);
    EXPECT_EQ(data, c.Data) << "byte by byte";
    EXPECT_EQ(replies, c.Replies) << "byte by byte";
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    std::string name;
    for (char ch : std::string(param.param.Name)) name += std::isalnum(uint8_t(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sequences, TelnetTable, ::testing::ValuesIn(Cases), CaseName);

TEST(TelnetOffer, AsksForEchoSgaAndBinaryOnce) {
    TelnetState st{};
    EXPECT_EQ(TelnetOffer(st), IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + SGA + IAC + WILL +
                                   BIN + IAC + DO + BIN);
    EXPECT_EQ(TelnetOffer(st), "");
}

TEST(TelnetOffer, ParserStateLeftAfterACommandCarriesOver) {
    // After a read that ended inside a subnegotiation, data stays hidden until IAC SE.
    TelnetState st = Start(true);
    std::string replies;
    EXPECT_EQ(Feed(st, "a" + IAC + SB + TTYPE, &replies), "a");
    EXPECT_EQ(Feed(st, "hidden", &replies), "");
    EXPECT_EQ(Feed(st, IAC, &replies), "");
    EXPECT_EQ(Feed(st, SE + "seen", &replies), "seen");
}

// Two doors talking to each other: both offer, each answers the other, and
// the exchange must die out with both sides in agreed states.
TEST(TelnetNegotiation, TwoDoorsCannotLoop) {
    TelnetState a{}, b{};
    std::string toB = TelnetOffer(a), toA = TelnetOffer(b);
    int rounds = 0;
    while ((!toA.empty() || !toB.empty()) && rounds < 20) {
        std::string nextToB, nextToA;
        EXPECT_EQ(Feed(b, toB, &nextToA), "");
        EXPECT_EQ(Feed(a, toA, &nextToB), "");
        toA = nextToA;
        toB = nextToB;
        ++rounds;
    }
    EXPECT_LT(rounds, 20);
    for (TelnetState* st : {&a, &b}) {
        EXPECT_EQ(st->Us[0], telnet::Yes);  // binary
        EXPECT_EQ(st->Him[0], telnet::Yes);
        EXPECT_EQ(st->Us[3], telnet::Yes);  // suppress go-ahead
        EXPECT_EQ(st->Him[3], telnet::Yes);
        EXPECT_EQ(st->Us[1], telnet::No);  // each refused the other's echo
    }
}

// Random bytes: never more data than was fed, answers are whole commands,
// and a clean text after the garbage (and an IAC SE to close any
// subnegotiation) arrives unharmed.
TEST(TelnetNegotiation, GarbageNeverLeaksProtocolOrCrashes) {
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round) {
        TelnetState st = Start(round % 2 == 0);
        std::string garbage(size_t(random() % 300), '\0');
        for (char& ch : garbage) ch = char(random() % 4 == 0 ? 0xFF : random() % 256);
        std::string replies;
        std::string data = Feed(st, garbage, &replies);
        EXPECT_LE(data.size(), garbage.size());
        ASSERT_EQ(replies.size() % 3, 0u);
        for (size_t i = 0; i < replies.size(); i += 3) {
            EXPECT_EQ(uint8_t(replies[i]), 0xFF);
            EXPECT_GE(uint8_t(replies[i + 1]), 251);
        }
        // Ends whatever command or subnegotiation is open.
        Feed(st, "\x01" + IAC + SE + "\r\n", &replies);
        EXPECT_EQ(Feed(st, "clean\r\n", &replies), "clean\r");
    }
}

}  // namespace
}  // namespace door
