// The BBS-file floor's one instance of its state, put back by ResetSession.
#include "door/bbsfiles/bbs_files_state.h"

#include "door/core/session_record.h"

namespace door {

BbsFilesState BbsFiles;

namespace {
[[maybe_unused]] const bool BbsFilesResetAdded = AddStateReset([] { BbsFiles = BbsFilesState{}; });
}  // namespace

}  // namespace door
