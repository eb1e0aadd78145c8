// The drop files: EXITINFO.BBS, DORINFO?.DEF and USERON.BBS.
#pragma once

namespace door {

void ReadExitInfo();
void ReadDorInfo();
void WriteExitInfo();

}  // namespace door
