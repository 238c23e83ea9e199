#include "Platform/Linux/X11Compositor.h"

#include "Platform/Linux/X11Connection.h"

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace corvanta {

std::function<bool()> makeX11CompositorProbe() {
    std::shared_ptr<x11::Connection> connection = x11::Connection::open();
    return [connection] {
        if (!connection || connection->lost()) return false;
        Display* display = connection->display();
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
        return XGetSelectionOwner(display, connection->atom(name.c_str())) != 0;
    };
}

}  // namespace corvanta
