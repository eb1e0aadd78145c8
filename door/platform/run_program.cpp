// Running another program for the shell and the external chat: started
// directly with posix_spawnp (no shell ever sees the command line), with the
// signals back at their defaults, and waited for.
#include "door/platform/run_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "door/platform/dos_files.h"

extern char** environ;

namespace door {

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return -1;
    // A program named with a directory (a DOS path from the BBS's set-up, or
    // a Linux one) is found through the files layer. A bare name is looked
    // up through PATH alone, never in the current directory first as DOS
    // did: the BBS's directory is shared, and a program planted there must
    // not run as the BBS's user when the sysop starts a chat.
    std::string file = program;
    if (program.find_first_of("/\\") != std::string::npos ||
        (program.size() >= 2 && program[1] == ':')) {
        if (!MapDosPath(program, file)) return -1;
        // Mapped into the current directory, it stays a path, not a name.
        if (file.find('/') == std::string::npos) file = "./" + file;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(file.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The door ignores SIGPIPE and catches SIGHUP and SIGTERM; the other
    // program gets the ordinary dispositions and an empty signal mask.
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return -1;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    int started = posix_spawnp(&pid, file.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (started != 0) return -1;

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Ended by a signal: reported the way a shell reports it.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

std::vector<std::string> SplitArguments(const std::string& text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

}  // namespace door
