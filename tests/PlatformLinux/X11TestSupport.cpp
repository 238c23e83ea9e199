#include "X11TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace corvanta::testing {

using namespace std::chrono_literals;

bool x11Available() {
    static const bool available = [] {
        const char* display = std::getenv("DISPLAY");
        return display != nullptr && *display != '\0' && x11::Connection::open() != nullptr;
    }();
    return available;
}

namespace {

// Opens a connection, or fails the test run loudly: the display was there a moment ago.
std::unique_ptr<x11::Connection> openOrThrow() {
    auto connection = x11::Connection::open();
    if (!connection) throw std::runtime_error("the X11 display could not be opened");
    return connection;
}

}  // namespace

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TestWindow::TestWindow(Options options) : connection_(openOrThrow()) {
    Display* display = connection_->display();
    const int screen = DefaultScreen(display);
    const unsigned long pixel = (static_cast<unsigned long>(options.color.red()) << 16) |
                                (static_cast<unsigned long>(options.color.green()) << 8) |
                                static_cast<unsigned long>(options.color.blue());
    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixel;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask | ExposureMask;
    attributes.override_redirect = False;
    window_ = XCreateWindow(display, connection_->root(), options.geometry.x(), options.geometry.y(),
                            static_cast<unsigned>(options.geometry.width()),
                            static_cast<unsigned>(options.geometry.height()), 0, DefaultDepth(display, screen),
                            InputOutput, DefaultVisual(display, screen), CWBackPixel | CWEventMask, &attributes);
    XClassHint hint{options.instance.data(), options.className.data()};
    XSetClassHint(display, window_, &hint);
    XChangeProperty(display, window_, connection_->atom("_NET_WM_NAME"), connection_->atom("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(options.title.data()),
                    static_cast<int>(options.title.size()));
    if (options.pid != 0) {
        const long pid = options.pid;
        XChangeProperty(display, window_, connection_->atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    XMapRaised(display, window_);
    XSync(display, False);
    waitFor(
        [&] {
            XWindowAttributes current{};
            XGetWindowAttributes(display, window_, &current);
            return current.map_state == IsViewable;
        },
        10s);
    // Let the server paint the background before anyone grabs the screen.
    XClearWindow(display, window_);
    XSync(display, False);
    focus();
}

TestWindow::~TestWindow() {
    // Leave no stale _NET_ACTIVE_WINDOW behind for the next test: window ids get reused.
    x11::Connection& x = *connection_;
    if (auto active = x11::cardinalProperty(x, x.root(), "_NET_ACTIVE_WINDOW"); active && active->front() == window_) {
        XDeleteProperty(x.display(), x.root(), x.atom("_NET_ACTIVE_WINDOW"));
    }
    XDestroyWindow(connection_->display(), window_);
    XSync(connection_->display(), False);
}

void TestWindow::focus() {
    XSetInputFocus(connection_->display(), window_, RevertToPointerRoot, CurrentTime);
    XSync(connection_->display(), False);
}

void TestWindow::announceActive() {
    const long active = static_cast<long>(window_);
    XChangeProperty(connection_->display(), connection_->root(), connection_->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&active), 1);
    XSync(connection_->display(), False);
}

void TestWindow::drain() {
    Display* display = connection_->display();
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type != KeyPress) continue;
        char buffer[32] = {};
        KeySym keysym = NoSymbol;
        const int length = XLookupString(&event.xkey, buffer, sizeof buffer, &keysym, nullptr);
        if (keysym == XK_Escape || keysym == XK_Return || keysym == XK_BackSpace || keysym == XK_Tab) {
            typed_ += std::string("<") + XKeysymToString(keysym) + ">";
        } else if (length > 0 && static_cast<unsigned char>(buffer[0]) >= 0x20) {
            typed_.append(buffer, static_cast<std::size_t>(length));
        } else if (length > 0) {
            typed_ += std::string("<C-") + XKeysymToString(keysym) + ">";  // with Ctrl held
        }
    }
}

std::string TestWindow::typed() {
    drain();
    return typed_;
}

std::string TestWindow::waitForTyped(const std::string& expected, std::chrono::milliseconds timeout) {
    waitFor(
        [&] {
            drain();
            return typed_.size() >= expected.size() && typed_.compare(typed_.size() - expected.size(), expected.size(),
                                                                      expected) == 0;
        },
        timeout);
    return typed_;
}

bool keyIsGrabbed(unsigned long keysym, unsigned int modifiers) {
    static const std::unique_ptr<x11::Connection> connection = openOrThrow();  // one probe connection
    Display* display = connection->display();
    const ::KeyCode keycode = XKeysymToKeycode(display, keysym);
    // The probe holds the server while it tries: another client's grab of the same key sent
    // meanwhile (the application taking a chord just written) waits until the probe has let go,
    // instead of being refused because the probe held the key for that moment.
    XGrabServer(display);
    x11::ErrorTrap trap(display);
    XGrabKey(display, keycode, modifiers, connection->root(), False, GrabModeAsync, GrabModeAsync);
    const bool refused = trap.sync() != 0;
    if (!refused) XUngrabKey(display, keycode, modifiers, connection->root());
    trap.sync();
    XUngrabServer(display);
    XSync(display, False);
    return refused;
}

ForeignGrab::ForeignGrab(unsigned long keysym, unsigned int modifiers)
    : connection_(openOrThrow()), modifiers_(modifiers) {
    Display* display = connection_->display();
    keycode_ = XKeysymToKeycode(display, keysym);
    XGrabKey(display, static_cast<int>(keycode_), modifiers, connection_->root(), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
}

ForeignGrab::~ForeignGrab() {
    XUngrabKey(connection_->display(), static_cast<int>(keycode_), modifiers_, connection_->root());
    XSync(connection_->display(), False);
}

TestKeyboard::TestKeyboard() : connection_(openOrThrow()) {}
TestKeyboard::~TestKeyboard() = default;

void TestKeyboard::key(unsigned long keysym, bool down) {
    Display* display = connection_->display();
    const ::KeyCode keycode = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(8ms);
}

void TestKeyboard::press(unsigned long keysym) { key(keysym, true); }
void TestKeyboard::release(unsigned long keysym) { key(keysym, false); }

void TestKeyboard::tap(unsigned long keysym) {
    press(keysym);
    release(keysym);
}

void TestKeyboard::chord(std::vector<unsigned long> modifiers, unsigned long keysym) {
    for (unsigned long modifier : modifiers) press(modifier);
    tap(keysym);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) release(*it);
}

void TestKeyboard::click(unsigned int button) {
    Display* display = connection_->display();
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(8ms);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(8ms);
}

void TestKeyboard::button(unsigned int button, bool down) {
    Display* display = connection_->display();
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(8ms);
}

void TestKeyboard::movePointer(int x, int y) {
    Display* display = connection_->display();
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
}

std::optional<unsigned long> windowProperty(x11::Connection& connection, x11::WindowId window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection.display(), window, connection.atom(name), 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<unsigned long> value;
    if (count == 1 && format == 32) value = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    return value;
}

x11::WindowId inputFocus(x11::Connection& connection) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection.display(), &focus, &revert);
    return focus;
}

x11::WindowId topLevelOf(x11::Connection& connection, x11::WindowId window) {
    for (;;) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(connection.display(), window, &root, &parent, &children, &count)) return window;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
}

void requestActivation(x11::Connection& connection, x11::WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = connection.atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager or task bar
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(connection.display(), connection.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XSync(connection.display(), False);
}

bool openboxInstalled() {
    for (const char* folder : {"/usr/bin", "/usr/local/bin"}) {
        if (std::filesystem::exists(std::filesystem::path(folder) / "openbox")) return true;
    }
    return false;
}

}  // namespace corvanta::testing
