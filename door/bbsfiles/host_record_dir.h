// Where KivaHistory=KIND, with no directory, finds the host's record: where
// the host tells a door (Synchronet's SBBSDATA, Maximus's MAXIMUS, the
// directory above Magicka's node<N>/door.sys, WWIV's CHAIN.TXT line 17).
#pragma once

#include <string>
#include <string_view>

#include "door/bbsfiles/host_callers.h"

namespace door {

// The directory, or "" and why not in problem (the host tells a door none,
// or what it tells is missing).
std::string FindHostRecordDir(HostRecordKind kind, std::string_view dropFile, std::string& problem);

}  // namespace door
