// A door's own settings file in the INI form ("[section]", "key = value",
// "; comment"), read with Debian's libinih. Section and key names are
// matched without regard to case; a key outside any section is in "".
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace door {

// (section, key) in lower case, and the value as written (trimmed).
using IniValues = std::map<std::pair<std::string, std::string>, std::string>;

struct IniFile {
    IniValues Values;
    int BadLine = 0;  // the first line that is no section, key or comment; 0 when none
};

// Reads the file (a DOS path; shared for reading, at most IniFileLimit
// bytes of it): 0, or the DOS error number of the open.
constexpr size_t IniFileLimit = 1 << 20;
int ReadIniFile(std::string_view dosPath, IniFile& file);
// The same for text already read.
void ParseIniText(const std::string& text, IniFile& file);

// The name in the lower case IniValues keeps it in.
std::string IniName(std::string_view name);

}  // namespace door
