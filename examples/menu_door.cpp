// A full-screen menu door: two header rows with the BBS's and the caller's
// names, a highlight-bar menu in a box at row 6, and each choice's answer in
// a window over it that gives the screen back when a key closes it. The
// kit's time and inactivity notices are the door's own: the header's right
// end shows the minutes left, so nothing is ever written over the layout.
#include <kiva/kiva.h>

#include <string>
#include <vector>

namespace {

void DrawHeader(std::string_view notice = {}) {
    kiva::GotoXY(1, 1);
    kiva::SetColour(kiva::White);
    kiva::SetBackground(kiva::Blue);
    kiva::Write(kiva::Format(" {:<78.78} ", kiva::BbsName().empty() ? "The BBS" : kiva::BbsName()));
    kiva::GotoXY(1, 2);
    kiva::SetColour(kiva::Yellow);
    std::string left = " " + kiva::CallerName();
    std::string right = notice.empty() ? kiva::Format("{} min left ", kiva::MinutesLeft())
                                       : std::string(notice) + " ";
    kiva::WriteTyped(left);
    kiva::Write(kiva::Format("{:>{}}", right, 80 - int(left.size())));
    kiva::SetBackground(kiva::Black);
}

// A window with lines of text in it, until the caller presses a key.
void ShowWindow(const std::string& title, const std::vector<std::string>& lines) {
    kiva::Window window;
    window.Open(30, 8, 40, int(lines.size()) + 4, title);
    for (size_t n = 0; n < lines.size(); ++n) {
        kiva::GotoXY(window.Left() + 2, window.Top() + 2 + int(n));
        kiva::WriteTyped(lines[n]);
    }
    kiva::GetKey();
    window.Close();
}

int MenuDoor(int, char**) {
    kiva::Start();
    kiva::HandleNotices([](kiva::Notice what, int minutes) {
        if (what == kiva::Notice::TimeLeft) DrawHeader(kiva::Format("Only {} min left!", minutes));
        if (what == kiva::Notice::Inactive) DrawHeader("Still there?");
        if (what == kiva::Notice::TimeUp || what == kiva::Notice::InactivityTimeOut)
            DrawHeader("Goodbye!");
    });
    kiva::ClearScreen();
    DrawHeader();
    const std::vector<kiva::MenuItem> items = {
        {'W', "Who am I"}, {'T', "Time left"}, {'B', "About this BBS"}, {'Q', "Quit"}};
    int chosen = 0;
    for (;;) {
        chosen = kiva::Menu(5, 6, items, "Main menu", chosen);
        if (chosen == kiva::NoChoice || items[size_t(chosen)].HotKey == 'Q') break;
        if (items[size_t(chosen)].HotKey == 'W')
            ShowWindow("Who am I", {"Name:  " + kiva::CallerName(), "Alias: " + kiva::CallerAlias(),
                                    kiva::Format("Line:  {}", kiva::Node())});
        if (items[size_t(chosen)].HotKey == 'T')
            ShowWindow("Time left", {kiva::Format("{} minutes left today.", kiva::MinutesLeft())});
        if (items[size_t(chosen)].HotKey == 'B')
            ShowWindow("About", {kiva::BbsName(), "Sysop: " + kiva::SysopName()});
    }
    kiva::GotoXY(1, 23);
    kiva::SetColour(kiva::LightGray);
    kiva::WriteLine("Back to the BBS.");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kiva::Run(argc, argv, MenuDoor);
}
