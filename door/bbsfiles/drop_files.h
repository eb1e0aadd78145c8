// The drop files a BBS hands its caller over in, each read into the session
// record by one reader; start-up chooses the reader (door/session/
// drop_file_choice.h). A reader that cannot take its file shows why on the
// sysop's side and ends the door with exit code 0.
#pragma once

#include <string>
#include <string_view>

namespace door {

// Where an RA host keeps its drop files: the system directory of a
// single-line BBS; the current directory ("") on a multi-line one.
std::string DropFileDir();

// EXITINFO.BBS, read whole and written back whole (only when it was read).
void ReadExitInfo();
void WriteExitInfo();

// DORINFO?.DEF and USERON.BBS. named is the path DORINFO gives, used by a
// host without CONFIG.RA (DORINFO1.DEF of the drop-file directory
// otherwise); dorNode the line DORNODE gives.
void ReadDorInfo(std::string_view named, std::string_view dorNode);

// DOOR32.SYS at path: the caller and the line to open.
void ReadDoor32(std::string_view path);

// DOOR.SYS at path: the caller, on standard I/O unless it is a local session.
void ReadDoorSys(std::string_view path);

enum class DropFileKind { Unknown, Unreadable, Door32, DoorSys, DorInfo };

// Which drop file path is: told by its name (door32.sys, door.sys,
// dorinfoN.def, in any case) and, where the name says nothing, by its first
// lines. Unreadable: the name says nothing and the file cannot be read.
DropFileKind DropFileKindOf(std::string_view path);

}  // namespace door
