#pragma once

#include <memory>

#include "Platform/FrontmostApplication.h"
#include "Platform/Linux/X11Connection.h"

namespace corvanta {

// The frontmost application through EWMH: the window in _NET_ACTIVE_WINDOW (the input focus
// without a window manager), WM_CLASS's class as the identifier and the name, _NET_WM_PID as the
// process, and _NET_WM_VISIBLE_NAME / _NET_WM_NAME / WM_NAME as the title. Windows that vanish
// mid-query give nullopt. Without a display every answer is nullopt. Main loop only.
class X11FrontmostApplication final : public FrontmostApplication {
public:
    X11FrontmostApplication();
    ~X11FrontmostApplication() override;

    std::optional<ApplicationInfo> current() override;
    std::optional<std::string> focusedWindowTitle() override;

private:
    x11::Connection* connection();
    std::unique_ptr<x11::Connection> connection_;
    // The application of the window that was active at the last call.
    struct KnownWindow {
        x11::WindowId window = 0;
        std::optional<ApplicationInfo> application;
    };
    std::optional<KnownWindow> known_;
};

}  // namespace corvanta
