// The sysop's two-row status line (rows 24 and 25) with its ten pages.
#pragma once

#include <string>

namespace door {

// 1..10 shows that page if it is not already shown; 11..20 redraws page n-10.
void ShowStatusPage(int page);
int ComputeAge(const std::string& birthDate);

}  // namespace door
