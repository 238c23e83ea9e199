#include "Platform/Linux/X11Compositor.h"

#include "Platform/Linux/X11Connection.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <utility>

namespace corvanta {

std::function<bool()> makeX11CompositorProbe() {
    // The connection is opened at the first question (a panel about to show), not while the
    // application starts; a display that cannot be opened is not tried again.
    struct Probe {
        bool opened = false;
        std::unique_ptr<x11::Connection> connection;
    };
    auto probe = std::make_shared<Probe>();
    return [probe] {
        if (!std::exchange(probe->opened, true)) probe->connection = x11::Connection::open();
        const std::unique_ptr<x11::Connection>& connection = probe->connection;
        if (!connection || connection->lost()) return false;
        Display* display = connection->display();
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
        return XGetSelectionOwner(display, connection->atom(name.c_str())) != 0;
    };
}

}  // namespace corvanta
