// A door's settings file: the bytes read as every file of the kit is (DOS
// names, sharing), the INI grammar left to libinih. Every line that parses
// is kept, so one bad line costs only itself; the first one is noted for
// the door to tell the sysop.
#include "door/bbsfiles/ini_file.h"

#include <ini.h>

#include "door/platform/dos_files.h"

namespace door {

namespace {

int TakeValue(void* user, const char* section, const char* name, const char* value) {
    auto& values = *static_cast<IniValues*>(user);
    // A section header alone (a libinih built to report it) holds no value.
    if (name == nullptr) return 1;
    values[{IniName(section), IniName(name)}] = value;
    return 1;
}

}  // namespace

std::string IniName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

int ReadIniFile(std::string_view dosPath, IniFile& file) {
    file = IniFile{};
    DosFile dos;
    if (int err = dos.Open(dosPath, Access::Read, Sharing::DenyWrite)) return err;
    std::string text;
    int err = dos.ReadAll(text, IniFileLimit);
    dos.Close();
    if (err) return err;
    ParseIniText(text, file);
    return 0;
}

void ParseIniText(const std::string& text, IniFile& file) {
    file = IniFile{};
    // libinih reads a C string: a NUL byte ends the file there.
    int bad = ini_parse_string(text.c_str(), TakeValue, &file.Values);
    file.BadLine = bad > 0 ? bad : 0;
}

}  // namespace door
