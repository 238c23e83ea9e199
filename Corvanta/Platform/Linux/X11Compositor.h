#pragma once

#include <functional>

namespace corvanta {

// Whether a compositing manager runs on the X display's default screen: some client owns the
// selection _NET_WM_CM_S<screen>. Each call asks the server (one round trip on a connection of
// the returned function's own); false without a display. Call it on one thread.
std::function<bool()> makeX11CompositorProbe();

}  // namespace corvanta
