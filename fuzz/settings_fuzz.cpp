// A door's settings file (INI) as the kit reads it: every value kept under
// lower-case names on one line, never a crash. (libinih counts a line longer
// than its buffer as several, so the bad line's number is not checked.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/bbsfiles/ini_file.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "settings: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    door::IniFile file;
    door::ParseIniText(text, file);
    if (file.BadLine < 0) Fail("a bad line before the first");
    for (const auto& [name, value] : file.Values) {
        if (name.first != door::IniName(name.first) || name.second != door::IniName(name.second))
            Fail("a name not kept in lower case");
        if (value.find('\n') != std::string::npos) Fail("a value holds a line end");
    }
    return 0;
}
