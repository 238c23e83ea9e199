#include "Platform/Linux/X11FrontmostApplication.h"

namespace corvanta {

X11FrontmostApplication::X11FrontmostApplication() = default;
X11FrontmostApplication::~X11FrontmostApplication() = default;

x11::Connection* X11FrontmostApplication::connection() {
    if (!connection_ || connection_->lost()) {
        connection_ = x11::Connection::open();
        known_.reset();
    }
    return connection_.get();
}

std::optional<ApplicationInfo> X11FrontmostApplication::current() {
    x11::Connection* x = connection();
    if (x == nullptr) return std::nullopt;
    const x11::WindowId window = x11::activeClientWindow(*x);
    if (window == 0) return std::nullopt;
    // A window keeps the class and process it was mapped with: read them once per active window,
    // so that asking again while the user stays in one window costs no more round trips.
    if (known_ && known_->window == window) return known_->application;
    const auto windowClass = x11::windowClass(*x, window);
    if (!windowClass) return std::nullopt;
    const auto& [instance, className] = *windowClass;
    ApplicationInfo info;
    info.identifier = className.empty() ? instance : className;
    info.name = info.identifier;
    if (auto pid = x11::cardinalProperty(*x, window, "_NET_WM_PID")) {
        info.processId = static_cast<std::int64_t>(pid->front());
    }
    // A window that names no class and no process is no application's (a window manager focuses
    // such a window of its own when no application window has the focus).
    std::optional<ApplicationInfo> application;
    if (!info.identifier.empty() || info.processId) application = std::move(info);
    known_ = KnownWindow{window, application};
    return application;
}

std::optional<std::string> X11FrontmostApplication::focusedWindowTitle() {
    x11::Connection* x = connection();
    if (x == nullptr) return std::nullopt;
    const x11::WindowId window = x11::activeClientWindow(*x);
    if (window == 0) return std::nullopt;
    for (const char* property : {"_NET_WM_VISIBLE_NAME", "_NET_WM_NAME", "WM_NAME"}) {
        auto title = x11::textProperty(*x, window, property);
        if (title && !title->empty()) return title;
    }
    return std::nullopt;
}

}  // namespace corvanta
