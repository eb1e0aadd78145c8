// The drop files: EXITINFO.BBS, DORINFO?.DEF and USERON.BBS (DOOR32.SYS in
// door32_sys.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "door/platform/dos_files.h"

namespace door {

void ReadExitInfo();
void ReadDorInfo();
void WriteExitInfo();

// The first count lines of a drop file, each cut to 80 characters.
std::vector<std::string> ReadDropFileLines(DosFile& file, size_t count);

}  // namespace door
