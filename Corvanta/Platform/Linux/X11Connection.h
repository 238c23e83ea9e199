#pragma once

#include <QImage>
#include <QRect>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib's own types, named without pulling its macros (None, Bool, Status, ...) into every file.
struct _XDisplay;

namespace corvanta::x11 {

using Display = ::_XDisplay;
using WindowId = unsigned long;
using AtomId = unsigned long;

// One connection to the X server, used by one thread only. Closing the server (logout) does not
// end the process: the connection is marked lost and later calls do nothing.
class Connection {
public:
    // Opens the display named by $DISPLAY; null when there is none or it cannot be opened.
    static std::unique_ptr<Connection> open();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return display_; }
    WindowId root() const { return root_; }
    int fd() const;
    bool lost() const { return lost_->load(); }

    // The atom of a name, interned once per connection.
    AtomId atom(const char* name);

private:
    explicit Connection(Display* display);

    Display* display_;
    WindowId root_;
    std::shared_ptr<std::atomic<bool>> lost_;
    std::map<std::string, AtomId> atoms_;
};

// Catches the protocol errors of the requests made while it lives, instead of Xlib's default of
// ending the process. Errors outside a trap are logged and ignored on our connections.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has processed every request so far; returns the first error code
    // caught (0 for none) and starts catching afresh.
    int sync();

    // Called by the error handler for errors on this trap's connection.
    void record(int errorCode);
    Display* display() const { return display_; }
    ErrorTrap* outer() const { return outer_; }

private:
    Display* display_;
    ErrorTrap* outer_;
    int firstError_ = 0;
};

// Window properties; nullopt when the window lacks the property or vanished.
std::optional<std::vector<unsigned long>> cardinalProperty(Connection& connection, WindowId window,
                                                           const char* name);
// A text property in UTF-8 (UTF8_STRING, STRING and COMPOUND_TEXT are converted).
std::optional<std::string> textProperty(Connection& connection, WindowId window, const char* name);
// WM_CLASS as (instance, class).
std::optional<std::pair<std::string, std::string>> windowClass(Connection& connection, WindowId window);

// The client window of the frontmost application: _NET_ACTIVE_WINDOW when a window manager sets
// it, else the window with the input focus, walked to the nearest window that carries WM_CLASS.
// 0 when none.
WindowId activeClientWindow(Connection& connection);

// The window's rectangle in root coordinates; nullopt when it vanished or is not mapped.
std::optional<QRect> windowRectOnRoot(Connection& connection, WindowId window);

// The part of the screen inside `rect` (clipped to the root window) as it looks now; nullopt when
// nothing of it is on screen.
std::optional<QImage> grabScreenRect(Connection& connection, QRect rect);

// The rectangles of the monitors (XRandR), the primary first; the root's rectangle when XRandR
// reports none.
std::vector<QRect> monitorRects(Connection& connection);

}  // namespace corvanta::x11
