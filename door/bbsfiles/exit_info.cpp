// EXITINFO.BBS, the drop file of an RA host: read whole at start-up and
// written back whole by the exit handler and around the shell.
#include <cstring>
#include <string>

#include "door/bbsfiles/drop_files.h"
#include "door/core/hooks.h"
#include "door/core/program_end.h"
#include "door/core/session_record.h"
#include "door/core/text_helpers.h"
#include "door/platform/dos_files.h"

namespace door {

namespace {

void Check(int error, const DosFile& file) {
    if (error != 0) RunTimeFailure(error, file.FullPath());
}

}  // namespace

// On a multi-line BBS each line runs in its own directory, which holds its
// drop files; a single-line BBS keeps them in its system directory.
std::string DropFileDir() {
    return Session.ConfigRa.MultiNode ? std::string() : Session.RaPath.Str();
}

void ReadExitInfo() {
    DosFile file;
    std::string path = DropFileDir() + "ExitInfo.BBS";
    if (int error = file.Open(path, Access::Read, Sharing::DenyWrite)) {
        ShowLine("\xFE Error opening EXITINFO.BBS!");
        std::string where = Session.ConfigRa.MultiNode ? "the current directory (a multi-line BBS)"
                                                       : "the BBS's directory (CONFIG.RA)";
        SysopNote("EXITINFO.BBS looked for as " + DosFullPath(path) + ", in " + where + ": " +
                  DosErrorText(error) + "; the BBS writes it there before it runs the door");
        Halt(0);
    }
    // A short file fills only the first bytes; the rest keeps what it held.
    uint8_t image[sizeof(ExitInfoImage)];
    size_t got = 0;
    Check(file.Read(image, sizeof image, got), file);
    std::memcpy(&Session.ExitInfo, image, got);
    Check(file.Close(), file);
    ExitInfoImage& info = Session.ExitInfo;
    if (info.TimeLimit == 0) info.TimeLimit = 1;
    Session.AnsiMode = (info.Attribute & AttrAnsi) != 0;
    Session.AvatarMode = (info.Attribute2 & Attr2Avatar) != 0;
    Session.ExitInfoRead = true;
}

void WriteExitInfo() {
    if (Session.ExitInfo.UserName.Empty() || !Session.ExitInfoRead) return;
    std::string path = DropFileDir() + "ExitInfo.BBS";
    DosFile file;
    // The BBS's file is updated in place, never created or truncated.
    if (file.Open(path, Access::ReadWrite, Sharing::Exclusive) != 0) {
        ShowText("Error while opening: ");
        ShowLine(path + " (Write)");
        ShowLine("Please check this out and run again.");
        ShowText("\a\a\a");
        Halt(0);
    }
    Session.ExitInfo.TimeOfCreation = TimeText(false, false);
    // The record goes out in one write. Should the disk fail half way, the
    // bytes it replaced are put back, so that the BBS finds its drop file as
    // it was rather than torn between two callers' states.
    uint64_t size = 0;
    uint8_t before[sizeof(ExitInfoImage)];
    size_t had = 0;
    Check(file.Size(size), file);
    Check(file.Read(before, sizeof before, had), file);
    Check(file.Seek(0), file);
    if (int err = file.Write(&Session.ExitInfo, sizeof Session.ExitInfo)) {
        if (file.Seek(0) == 0 && file.Write(before, had) == 0) file.Truncate(size);
        RunTimeFailure(err, file.FullPath());
    }
    // On disk before the BBS takes over, so that a crash right after the door
    // cannot lose the caller's minutes.
    Check(file.Flush(), file);
    Check(file.Close(), file);
}

}  // namespace door
