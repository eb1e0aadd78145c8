// The one-liner wall: the caller reads the last ten one-liners and may add
// one. The wall is one text file that the doors on every line of the BBS
// share (ONELINER.TXT in the current directory, or the path given as the
// first argument): one line each, the writer's name, a tab and the text,
// in code page 437. Readers hold it with deny-write sharing, a writer with
// exclusive sharing, so no line reads a half-written one-liner and two
// lines adding at once both get theirs in whole.
#include <kiva/kiva.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int Shown = 10;
constexpr size_t LongestText = 60;
// Only the end of the wall is read: ten lines fit in it many times over.
constexpr uint64_t TailBytes = 16384;
// Another line holds the wall only for a moment; past this, give up.
constexpr int OpenTries = 50;
constexpr int RetryMilliseconds = 100;

struct OneLiner {
    std::string Name;
    std::string Text;
};

// Opens the wall, waiting while another line's sharing keeps it; false
// when it does not exist (reading) or stays held (writing).
bool OpenWall(kiva::File& wall, const std::string& path, bool append) {
    for (int tries = 0; tries < OpenTries; ++tries) {
        int error = append ? wall.OpenAppend(path, kiva::Sharing::Exclusive)
                           : wall.Open(path, kiva::Access::Read, kiva::Sharing::DenyWrite);
        if (error == 0) return true;
        if (error != kiva::ErrAccessDenied) return false;
        kiva::Delay(RetryMilliseconds);
    }
    return false;
}

std::vector<OneLiner> LastOneLiners(const std::string& path) {
    kiva::File wall;
    if (!OpenWall(wall, path, false)) return {};
    uint64_t size = wall.Size();
    bool cut = size > TailBytes;
    if (cut) wall.Seek(size - TailBytes);
    std::string bytes = wall.ReadAll(TailBytes);
    wall.Close();
    // A tail that starts inside a line starts at the next whole one.
    size_t from = cut ? bytes.find('\n') + 1 : 0;
    std::vector<OneLiner> all;
    while (from < bytes.size()) {
        size_t end = bytes.find('\n', from);
        if (end == std::string::npos) break;  // not ended: not a whole line
        std::string_view line(bytes.data() + from, end - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t tab = line.find('\t');
        if (tab != std::string_view::npos)
            all.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
        from = end + 1;
    }
    if (all.size() > Shown) all.erase(all.begin(), all.end() - Shown);
    return all;
}

void ShowWall(const std::string& path) {
    kiva::ClearScreen();
    kiva::SetColour(kiva::Yellow);
    kiva::WriteLine("`C:The One-Liner Wall");
    kiva::WriteLine();
    std::vector<OneLiner> wall = LastOneLiners(path);
    if (wall.empty()) {
        kiva::SetColour(kiva::LightGray);
        kiva::WriteLine("Nobody has written on the wall yet.");
    }
    for (const OneLiner& one : wall) {
        kiva::SetColour(kiva::LightCyan);
        kiva::WriteTyped(one.Name);
        kiva::SetColour(kiva::DarkGray);
        kiva::Write(": ");
        kiva::SetColour(kiva::LightGray);
        kiva::WriteTyped(one.Text);
        kiva::WriteLine();
    }
    kiva::WriteLine();
}

// The name a one-liner is signed with: the alias the caller goes by, else
// the name, with no byte that would break the wall's line.
std::string Signature() {
    std::string name = kiva::CallerAlias().empty() ? kiva::CallerName() : kiva::CallerAlias();
    for (char& c : name)
        if (static_cast<unsigned char>(c) < ' ') c = '?';
    return name;
}

bool AddOneLiner(const std::string& path, const std::string& text) {
    kiva::File wall;
    if (!OpenWall(wall, path, true)) return false;
    wall.Write(Signature() + "\t" + text + "\r\n");
    wall.Close();
    return true;
}

int Wall(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "ONELINER.TXT";
    kiva::Start();
    ShowWall(path);
    kiva::SetColour(kiva::White);
    if (kiva::AskYesNo("Add a one-liner?", false)) {
        kiva::Write("Your line: ");
        std::string text = kiva::ReadLine(LongestText);
        if (!text.empty()) {
            if (AddOneLiner(path, text)) {
                kiva::Log("Added a one-liner to the wall.");
                ShowWall(path);
            } else {
                kiva::WriteLine("The wall is busy right now; please try again later.");
            }
        }
    }
    kiva::SetColour(kiva::LightGray);
    kiva::Write("Press any key to return to the BBS.");
    kiva::GetKey();
    kiva::WriteLine();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kiva::Run(argc, argv, Wall);
}
