// The monitor program's scan of the monitor directory: files of fuzzed
// names, and of names as the door gives its sockets for fuzzed numbers
// (negative, 0, past 255, huge). The lines found are exactly the lines from
// 1 to 255 whose socket name is there, each once, in order.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "door/line/monitor_protocol.h"
#include "fuzz/fuzz_support.h"
#include "tools/monitor_reads.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "monitor directory: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scope = door::fuzz::BeginInput();
    FuzzedDataProvider input(data, size);
    std::set<std::string> names;
    for (int n = input.ConsumeIntegralInRange(0, 8); n > 0; --n)
        names.insert(door::monitor::SocketName(input.ConsumeIntegral<int>() % 1000));
    while (input.remaining_bytes() > 0 && names.size() < 32) {
        std::string name = door::fuzz::TakeFile(input, 32);
        for (char& c : name)
            if (c == '/' || c == '\0') c = '_';
        if (name.empty() || name == "." || name == "..") continue;
        names.insert(name);
    }
    for (const std::string& name : names) {
        int fd = open((door::fuzz::WorkDir() + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
    }

    std::vector<int> expected;
    for (int line = 1; line <= 255; ++line)
        if (names.count(door::monitor::SocketName(line))) expected.push_back(line);
    if (monitor_reads::LinesIn(door::fuzz::WorkDir()) != expected)
        Fail("the lines found are not the lines whose sockets are there");
    return 0;
}
