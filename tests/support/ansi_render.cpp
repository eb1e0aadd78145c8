// Rendering caller bytes through tests/tools/render_ansi.py.
#include "support/ansi_render.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace door::test {

namespace {

// Runs bytes through a Python script in a process of its own, with temporary files as its input
// and output. RenderAnsi cuts what comes back into padded rows, while TerminalAnswers returns it
// whole. BulletinPicture puts a stored text file through the same padding, so both pictures have
// rows of the same form.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> PaddedLines(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string row; std::getline(lines, row);) rows.push_back(Pad80(row));
    return rows;
}

// The emulator's output for the bytes; false when it could not run.
bool RunEmulator(const std::string& bytes, const std::string& arguments, std::string& output) {
    // The process id keeps test processes that run side by side off each other's files; calls
    // within one process share the two names and must not overlap.
    std::string base = "/tmp/kiva-render-" + std::to_string(getpid());
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the shell opens it.
    std::ofstream(base + ".in", std::ios::binary) << bytes;
    std::string script = std::string(KIVA_TEST_SOURCE_DIR) + "/tools/render_ansi.py";
    std::string command =
        "/usr/bin/python3 " + script + " " + arguments + " < " + base + ".in > " + base + ".out";
    bool ran = std::system(command.c_str()) == 0;
    if (ran) output = ReadFile(base + ".out");
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    return ran;
}

}  // namespace

std::string Pad80(std::string row) {
    size_t chars = 0;
    // Continuation bytes (10xxxxxx) are not counted: C3 A9 is one character and gets 79 blanks.
    // Longer rows stay uncut.
    for (unsigned char c : row) chars += (c & 0xC0) != 0x80;
    if (chars < 80) row.append(80 - chars, ' ');
    return row;
}

std::vector<std::string> RenderAnsi(const std::string& bytes, const std::string& encoding,
                                    bool wrapsLate) {
    std::string output;
    if (!RunEmulator(bytes, encoding + (wrapsLate ? " late" : " pc"), output)) return {};
    return PaddedLines(output);
}

std::string TerminalAnswers(const std::string& bytes, const std::string& encoding, bool wrapsLate) {
    std::string output;
    RunEmulator(bytes, encoding + (wrapsLate ? " late" : " pc") + " answers", output);
    return output;
}

std::vector<std::string> BulletinPicture() {
    return PaddedLines(
        ReadFile(std::string(KIVA_TEST_SOURCE_DIR) + "/bulletin/screen_picture.txt"));
}

}  // namespace door::test
