#include "Platform/Linux/X11StickyWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <utility>
#include <vector>

namespace corvanta {

X11StickyWindows::X11StickyWindows() = default;

X11StickyWindows::~X11StickyWindows() = default;

void X11StickyWindows::makeSticky(std::uint64_t nativeWindowId) {
    if (nativeWindowId == 0) return;
    // Opened with the first window, not while the application starts; a display that cannot be
    // opened is not tried again.
    if (!std::exchange(opened_, true)) connection_ = x11::Connection::open();
    if (!connection_ || connection_->lost()) return;
    Display* display = connection_->display();
    const auto window = static_cast<::Window>(nativeWindowId);
    x11::ErrorTrap trap(display);  // the window may be gone already
    unsigned long allDesktops = 0xFFFFFFFFUL;
    XChangeProperty(display, window, connection_->atom("_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&allDesktops), 1);
    std::vector<unsigned long> states;
    if (auto current = x11::cardinalProperty(*connection_, window, "_NET_WM_STATE")) states = *current;
    const unsigned long sticky = connection_->atom("_NET_WM_STATE_STICKY");
    bool present = false;
    for (const unsigned long state : states) present = present || state == sticky;
    if (!present) states.push_back(sticky);
    XChangeProperty(display, window, connection_->atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
    trap.sync();
}

}  // namespace corvanta
