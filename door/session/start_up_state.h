// What the session floor alone keeps: how start-up found the host's drop
// files and the log. One instance, StartUp; ResetSession puts it back to
// its start value.
#pragma once

#include "door/core/short_text.h"

namespace door {

using DropFileProc = void (*)();

struct StartUpState {
    // The reader of the drop files of the host that started the door, as
    // start-up found it (door/session/drop_file_choice.h).
    DropFileProc DropFileReader = nullptr;
    // The drop file the command line names (-D PATH); empty when none.
    ShortText<255> NamedDropFile{};
    // The log is known: start-up has taken the host's set-up, or a program's
    // own check before start-up found the log as start-up will.
    bool LogKnown = false;
};

extern StartUpState StartUp;

}  // namespace door
