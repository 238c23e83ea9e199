#pragma once

#include <string>
#include <vector>

namespace corvanta {

// What kind of graphical session Corvanta runs in, and what that means for its features. The
// X11 backends need an X server: in a Wayland session XWayland provides one, but it only sees
// X11 applications; without it those features are off (and every X11 backend answers "nothing"
// instead of failing hard).
struct DesktopSession {
    enum class Kind {
        x11,          // everything works
        xwayland,     // Wayland session with XWayland: works with X11 applications only
        waylandOnly,  // Wayland session without XWayland: the X11 features are off
        none,         // no graphical session reachable
    };

    Kind kind = Kind::x11;
    std::vector<std::string> featuresOff;      // features that do not work at all
    std::vector<std::string> featuresLimited;  // features that work with X11 applications only
    std::string message;                       // for the user; empty when everything works
};

// What the environment says about the session.
struct SessionFacts {
    bool waylandSession = false;  // XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set
    bool x11Reachable = false;    // an X11 display could be opened
};

// Pure: the session and its message from the facts.
DesktopSession describeDesktopSession(const SessionFacts& facts);

// Reads the environment and tries to open the X11 display (an application already on Qt's X11
// platform counts as having opened it).
SessionFacts detectSessionFacts();

// describeDesktopSession(detectSessionFacts()).
DesktopSession currentDesktopSession();

}  // namespace corvanta
