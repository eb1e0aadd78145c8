// The exit handler: returns the caller to the BBS in good order however the
// program ends. Registered at program begin.
#pragma once

namespace door {

void ExitHandler();

// Program-begin registration of ExitHandler.
void RegisterDoorExit();

}  // namespace door
