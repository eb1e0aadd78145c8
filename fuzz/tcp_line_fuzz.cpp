// A tcp: line's host and port as KivaLine (or a DOOR32.SYS line) gives them:
// any text after "tcp:" (and "telnet:tcp:"), and lines built from a fuzzed
// host, in brackets or not, and a fuzzed port text. A line taken for TCP has
// a host and a port from 1 to 65535, written back it reads the same, and
// "telnet:" changes only that it is telnet; a built line is read as the host
// and the port it was built from, and a port that is no number from 1 to
// 65535 makes no line at all.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/line/line_transport.h"
#include "fuzz/fuzz_support.h"

namespace {

using door::LineChoice;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "tcp line: %s\n", what);
    std::abort();
}

LineChoice Choose(const std::string& text) {
    return door::ChooseLine(text, 0);
}

// The host as a line names it: in brackets when it holds a colon or would
// otherwise lose brackets of its own.
std::string Named(const std::string& host, bool brackets) {
    bool ownBrackets = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    return brackets || ownBrackets ? "[" + host + "]" : host;
}

void CheckTcp(const LineChoice& c) {
    if (c.Host.empty()) Fail("a TCP line without a host");
    if (c.Port == 0) Fail("a TCP line on port 0");
    LineChoice again = Choose("tcp:" + Named(c.Host, false) + ":" + std::to_string(c.Port));
    if (again.Source != LineChoice::Tcp || again.Host != c.Host || again.Port != c.Port)
        Fail("a TCP line written back reads otherwise");
}

// A port text as the sysop may write it: a decimal number from 1 to 65535.
bool GoodPort(const std::string& text, unsigned& port) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long long value = 0;
    for (char c : text) {
        value = value * 10 + unsigned(c - '0');
        if (value > 65535) return false;
    }
    port = unsigned(value);
    return port != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    bool built = input.ConsumeBool();
    bool telnet = input.ConsumeBool();
    std::string prefix = telnet ? "telnet:tcp:" : "tcp:";

    std::string text;
    std::string host;
    std::string portText;
    if (built) {
        bool brackets = input.ConsumeBool();
        // A colon in it would make the port what follows it.
        portText = door::fuzz::TakeFile(input, 8);
        for (char& ch : portText)
            if (ch == ':') ch = '.';
        host = input.ConsumeRemainingBytesAsString();
        text = Named(host, brackets) + ":" + portText;
    } else {
        text = input.ConsumeRemainingBytesAsString();
    }

    LineChoice c = Choose(prefix + text);
    if (c.Telnet != telnet) Fail("telnet: not as written");
    if (c.Source != LineChoice::Tcp && c.Source != LineChoice::Invalid)
        Fail("a tcp: line taken for another kind");
    LineChoice other = Choose((telnet ? "tcp:" : "telnet:tcp:") + text);
    if (other.Source != c.Source || other.Host != c.Host || other.Port != c.Port)
        Fail("telnet: changed the host or the port");
    if (c.Source == LineChoice::Tcp) CheckTcp(c);

    if (built) {
        unsigned port = 0;
        bool good = !host.empty() && GoodPort(portText, port);
        if (good != (c.Source == LineChoice::Tcp)) Fail(good ? "a good line refused" : "a bad port taken");
        if (good && (c.Host != host || c.Port != port)) Fail("not the host and port it was built from");
    }
    return 0;
}
