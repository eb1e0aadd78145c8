// A door's own settings file, in the INI form sysops know:
//     ; guess.ini
//     [game]
//     highest = 100
//     scores = /srv/bbs/doors/guess/SCORES.DAT
//     hints = yes
// "[section]" heads a section, "key = value" (or "key: value") gives a
// value, a line that starts with ";" or "#" is a comment. Section and key
// names are matched without regard to case; a key before any section is in
// the section "". Values are code page 437 text, trimmed. The file is read
// as file.h reads files (a DOS path, shared for reading) with Debian's
// libinih; nothing here ends the door or waits for the caller.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace kiva {

class Settings {
  public:
    // Reads the file, replacing what was read before: 0, or the number of
    // what went wrong (door.h's Err...: ErrFileNotFound when there is none).
    // A line that is none of the above is passed over (BadLine), and the
    // rest is read all the same.
    int Read(std::string_view path);
    // The first line that was passed over (1 for the first), 0 when none:
    // for a note to the sysop.
    int BadLine() const { return badLine_; }

    bool Has(std::string_view section, std::string_view key) const;
    // The value, or the fallback when the file has no such key.
    std::string Text(std::string_view section, std::string_view key,
                     std::string_view fallback = {}) const;
    // A whole number (decimal, a sign allowed); the fallback when the key is
    // missing or its value is no such number or does not fit.
    long long Number(std::string_view section, std::string_view key, long long fallback) const;
    // yes, on, true or 1 is true; no, off, false or 0 false (either case);
    // the fallback for a missing key or any other value.
    bool Flag(std::string_view section, std::string_view key, bool fallback) const;

  private:
    const std::string* Find(std::string_view section, std::string_view key) const;

    std::map<std::pair<std::string, std::string>, std::string> values_;
    int badLine_ = 0;
};

}  // namespace kiva
