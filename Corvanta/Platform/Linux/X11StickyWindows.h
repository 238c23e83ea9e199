#pragma once

#include <memory>

#include "Platform/Linux/X11Connection.h"
#include "Platform/StickyWindows.h"

namespace corvanta {

// Sets _NET_WM_DESKTOP to 0xFFFFFFFF ("all desktops") and adds _NET_WM_STATE_STICKY to
// _NET_WM_STATE of a window that is not mapped yet, which is how a window manager learns it at
// map time. Without a display it does nothing.
class X11StickyWindows final : public StickyWindows {
public:
    X11StickyWindows();
    ~X11StickyWindows() override;
    void makeSticky(std::uint64_t nativeWindowId) override;

private:
    bool opened_ = false;
    std::unique_ptr<x11::Connection> connection_;
};

}  // namespace corvanta
