#include "Platform/Linux/DesktopSession.h"

#include <QGuiApplication>

#include <cstdlib>
#include <string_view>

#include "Platform/Linux/X11Connection.h"

namespace corvanta {

namespace {

const std::vector<std::string>& x11Features() {
    static const std::vector<std::string> features = {
        "global hotkeys",
        "writing answers into other applications (synthesized key presses)",
        "the frontmost application and window title",
        "screenshots of the focused window, the display and a screen region",
    };
    return features;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += ", ";
        text += item;
    }
    return text;
}

bool environmentSays(const char* name, std::string_view value) {
    const char* actual = std::getenv(name);
    return actual != nullptr && value == actual;
}

bool environmentSet(const char* name) {
    const char* actual = std::getenv(name);
    return actual != nullptr && *actual != '\0';
}

}  // namespace

DesktopSession describeDesktopSession(const SessionFacts& facts) {
    DesktopSession session;
    if (facts.x11Reachable && !facts.waylandSession) return session;
    if (facts.x11Reachable) {
        session.kind = DesktopSession::Kind::xwayland;
        session.featuresLimited = x11Features();
        session.message = "Corvanta runs through XWayland in this Wayland session. These features work only with "
                          "X11 applications: " + joined(session.featuresLimited) +
                          ". For full support, log in to an X11 session.";
        return session;
    }
    session.kind = facts.waylandSession ? DesktopSession::Kind::waylandOnly : DesktopSession::Kind::none;
    session.featuresOff = x11Features();
    session.message = std::string(facts.waylandSession ? "Corvanta needs X11, and this Wayland session has no XWayland. "
                                                       : "Corvanta needs an X11 display, and none could be opened. ") +
                      "These features are off: " + joined(session.featuresOff) +
                      ". Log in to an X11 session (or enable XWayland) to use them.";
    return session;
}

SessionFacts detectSessionFacts() {
    SessionFacts facts;
    facts.waylandSession = environmentSays("XDG_SESSION_TYPE", "wayland") || environmentSet("WAYLAND_DISPLAY");
    // A running application on Qt's X11 platform is connected to the display already; otherwise
    // a connection of our own is tried.
    const bool qtOnX11 = QGuiApplication::instance() != nullptr && QGuiApplication::platformName() == "xcb";
    facts.x11Reachable = environmentSet("DISPLAY") && (qtOnX11 || x11::Connection::open() != nullptr);
    return facts;
}

DesktopSession currentDesktopSession() { return describeDesktopSession(detectSessionFacts()); }

}  // namespace corvanta
