// Dates in the caller's chosen format.
#pragma once

#include <string>

namespace door {

std::string FormatDate(const std::string& mmddyy, int format);

}  // namespace door
