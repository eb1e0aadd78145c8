// Formatted text for doors: a format in fmt's (and C++20's std::format's)
// mini-language, "{}" and "{:>5}", filled from a list of values. The
// library does the formatting; this is its one door into the kit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace door {

using FormatValue = std::variant<bool, char, long long, unsigned long long, double,
                                 std::string_view, const void*>;

// The format with its fields filled from the values, in order. A format
// that does not fit its values (a bad field, too few values) throws the
// library's format_error, a std::runtime_error.
std::string FormatText(std::string_view format, const std::vector<FormatValue>& values);

}  // namespace door
