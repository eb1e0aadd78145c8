// Windows and menus through the public API (kiva/window.h), over the
// output floor's windows.
#include "kiva/window.h"

#include "door/output/screen_window.h"

namespace kiva {

// Menu hands back ShowMenu's result unchanged, so the two constants must be equal.
static_assert(NoChoice == door::NoMenuChoice);

// Holds the kit's window behind box_, which is null whenever no window is open.
struct Window::Handle {
    door::ScreenWindow Shown;
};

// Defaulted here, where Handle is a complete type, because destroying what box_ owns needs its
// definition.
Window::Window() = default;
Window::~Window() = default;
Window::Window(Window&& other) noexcept = default;
Window& Window::operator=(Window&& other) noexcept = default;

// Closes a window this object already shows, so it holds one at most.
void Window::Open(int left, int top, int width, int height, std::string_view title) {
    Close();
    box_ = std::make_unique<Handle>(Handle{door::OpenScreenWindow(left, top, width, height, title)});
}

void Window::Close() {
    if (!box_) return;
    door::ScreenWindow shown = std::move(box_->Shown);
    // Emptied before the kit's call, so IsOpen is already false while the window is being closed.
    box_.reset();
    door::CloseScreenWindow(shown);
}

bool Window::IsOpen() const {
    return box_ != nullptr;
}

int Window::Left() const {
    return box_ ? box_->Shown.Left : 0;
}

int Window::Top() const {
    return box_ ? box_->Shown.Top : 0;
}

int Window::Width() const {
    return box_ ? box_->Shown.Width : 0;
}

int Window::Height() const {
    return box_ ? box_->Shown.Height : 0;
}

int Menu(int left, int top, const std::vector<MenuItem>& items, std::string_view title, int first) {
    std::vector<door::MenuEntry> entries;
    for (const MenuItem& item : items) entries.push_back({item.HotKey, item.Text});
    return door::ShowMenu(left, top, entries, title, first);
}

}  // namespace kiva
