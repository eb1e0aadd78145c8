// A door's settings file through the public API (kiva/settings.h), over the
// INI reader of the files floor.
#include "kiva/settings.h"

#include <cerrno>
#include <cstdlib>

#include "door/bbsfiles/ini_file.h"

namespace kiva {

// The values and the bad line are replaced even when the reader returns an error, so settings from
// an earlier Read do not survive a failed one.
int Settings::Read(std::string_view path) {
    door::IniFile file;
    int err = door::ReadIniFile(path, file);
    values_ = std::move(file.Values);
    badLine_ = file.BadLine;
    return err;
}

// Both names go through IniName before the lookup, so they must match the stored keys in that
// form. The pointer leads into values_ and must not be kept across another Read.
const std::string* Settings::Find(std::string_view section, std::string_view key) const {
    auto found = values_.find({door::IniName(section), door::IniName(key)});
    return found == values_.end() ? nullptr : &found->second;
}

bool Settings::Has(std::string_view section, std::string_view key) const {
    return Find(section, key) != nullptr;
}

// A key that is present but empty gives its empty text, not the fallback; Number treats that case
// the other way.
std::string Settings::Text(std::string_view section, std::string_view key,
                           std::string_view fallback) const {
    const std::string* value = Find(section, key);
    return value ? *value : std::string(fallback);
}

long long Settings::Number(std::string_view section, std::string_view key,
                           long long fallback) const {
    const std::string* value = Find(section, key);
    if (!value || value->empty()) return fallback;
    char* end = nullptr;
    errno = 0;
    // strtoll sets errno on overflow but never clears it, hence the reset above. The whole value
    // must be used up: "12" gives 12, while "12x" stops at the x and gives the fallback.
    long long number = std::strtoll(value->c_str(), &end, 10);
    return errno == 0 && *end == '\0' ? number : fallback;
}

bool Settings::Flag(std::string_view section, std::string_view key, bool fallback) const {
    const std::string* value = Find(section, key);
    if (!value) return fallback;
    std::string word = door::IniName(*value);
    if (word == "yes" || word == "on" || word == "true" || word == "1") return true;
    if (word == "no" || word == "off" || word == "false" || word == "0") return false;
    return fallback;
}

}  // namespace kiva
