// The BBS's log, the line's activity file (USERDOES.n) and the paging status.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace door {

void WriteLog(std::string_view text);
void WriteUserDoes(std::string_view text);
void RemoveUserDoes();
uint8_t ReadPageStatus();
void WritePageStatus(uint8_t status);
bool SysopPageable();
// Eight flags as "X" (set) and "-" (clear), bit 0 leftmost.
std::string FlagsText(uint8_t flags);

}  // namespace door
