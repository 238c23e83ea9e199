#include "Platform/Linux/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <mutex>
#include <set>

#include "Foundation/Log.h"

namespace corvanta::x11 {

namespace {

constexpr const char* kLogTag = "X11";
constexpr int kOpenAttempts = 25;

// The traps of this thread, innermost first (each connection belongs to one thread).
thread_local ErrorTrap* currentTrap = nullptr;

std::mutex registryMutex;
std::set<Display*>& ourDisplays() {
    static std::set<Display*> displays;
    return displays;
}
XErrorHandler previousHandler = nullptr;

int onError(Display* display, XErrorEvent* event) {
    for (ErrorTrap* trap = currentTrap; trap != nullptr; trap = trap->outer()) {
        if (trap->display() == display) {
            trap->record(event->error_code);
            return 0;
        }
    }
    bool ours = false;
    {
        std::lock_guard lock(registryMutex);
        ours = ourDisplays().contains(display);
    }
    if (ours || previousHandler == nullptr) {
        char text[128] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        log(kLogTag, std::string("ignored protocol error: ") + text + " (request " +
                         std::to_string(static_cast<int>(event->request_code)) + ")");
        return 0;
    }
    return previousHandler(display, event);
}

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = XSetErrorHandler(onError); });
}

void onConnectionLost(Display*, void* userData) {
    // Returning marks the connection dead instead of ending the process.
    static_cast<std::atomic<bool>*>(userData)->store(true);
}

std::string fromTextProperty(Display* display, XTextProperty& property) {
    char** list = nullptr;
    int count = 0;
    std::string text;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && list != nullptr) {
        if (count > 0 && list[0] != nullptr) text = list[0];
        XFreeStringList(list);
    }
    return text;
}

// Waits for the server to process every request sent so far, unless it has already answered the
// last one: Xlib reads the stream in order, so every error of those requests has then reached the
// handler, and a sync would only cost one more round trip.
void settle(Display* display) {
    if (XLastKnownRequestProcessed(display) + 1 != XNextRequest(display)) XSync(display, False);
}

}  // namespace

std::unique_ptr<Connection> Connection::open() {
    installErrorHandler();
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    // A busy server may refuse a connection for a moment (its listen queue is full): try again.
    Display* display = XOpenDisplay(nullptr);
    for (int attempt = 1; display == nullptr && (errno == EAGAIN || errno == ECONNRESET) && attempt < kOpenAttempts;
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        display = XOpenDisplay(nullptr);
    }
    if (display == nullptr) return nullptr;
    return std::unique_ptr<Connection>(new Connection(display));
}

Connection::Connection(Display* display)
    : display_(display), root_(DefaultRootWindow(display)), lost_(std::make_shared<std::atomic<bool>>(false)) {
    {
        std::lock_guard lock(registryMutex);
        ourDisplays().insert(display_);
    }
    XSetIOErrorExitHandler(display_, onConnectionLost, lost_.get());
}

Connection::~Connection() {
    {
        std::lock_guard lock(registryMutex);
        ourDisplays().erase(display_);
    }
    XCloseDisplay(display_);
}

int Connection::fd() const { return ConnectionNumber(display_); }

AtomId Connection::atom(const char* name) {
    auto found = atoms_.find(name);
    if (found != atoms_.end()) return found->second;
    const AtomId value = XInternAtom(display_, name, False);
    atoms_.emplace(name, value);
    return value;
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(currentTrap) {
    installErrorHandler();
    settle(display_);  // errors of earlier requests are not ours
    currentTrap = this;
}

ErrorTrap::~ErrorTrap() {
    settle(display_);
    currentTrap = outer_;
}

void ErrorTrap::record(int errorCode) {
    if (firstError_ == 0) firstError_ = errorCode;
}

int ErrorTrap::sync() {
    settle(display_);
    return std::exchange(firstError_, 0);
}

std::optional<std::vector<unsigned long>> cardinalProperty(Connection& connection, WindowId window,
                                                           const char* name) {
    ErrorTrap trap(connection.display());
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(connection.display(), window, connection.atom(name), 0, 1024, False,
                                          AnyPropertyType, &actualType, &actualFormat, &count, &remaining, &data);
    std::optional<std::vector<unsigned long>> result;
    if (status == Success && data != nullptr && actualFormat == 32 && count > 0) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);  // format 32 is long-sized
        result.emplace(values, values + count);
    }
    if (data != nullptr) XFree(data);
    if (trap.sync() != 0) return std::nullopt;
    return result;
}

std::optional<std::string> textProperty(Connection& connection, WindowId window, const char* name) {
    ErrorTrap trap(connection.display());
    XTextProperty property{};
    std::optional<std::string> result;
    if (XGetTextProperty(connection.display(), window, &property, connection.atom(name)) != 0) {
        if (property.value != nullptr && property.nitems > 0) result = fromTextProperty(connection.display(), property);
        if (property.value != nullptr) XFree(property.value);
    }
    if (trap.sync() != 0) return std::nullopt;
    return result;
}

std::optional<std::pair<std::string, std::string>> windowClass(Connection& connection, WindowId window) {
    ErrorTrap trap(connection.display());
    XClassHint hint{};
    std::optional<std::pair<std::string, std::string>> result;
    if (XGetClassHint(connection.display(), window, &hint) != 0) {
        result.emplace(hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "");
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    if (trap.sync() != 0) return std::nullopt;
    return result;
}

namespace {

bool windowExists(Connection& connection, WindowId window) {
    ErrorTrap trap(connection.display());
    XWindowAttributes attributes{};
    const bool ok = XGetWindowAttributes(connection.display(), window, &attributes) != 0;
    return trap.sync() == 0 && ok;
}

// The window itself or its nearest ancestor carrying WM_CLASS; else the first such descendant (a
// window manager's frame holds the focus above the client).
WindowId clientOf(Connection& connection, WindowId window) {
    Display* display = connection.display();
    for (WindowId current = window; current != 0 && current != connection.root();) {
        if (windowClass(connection, current)) return current;
        ErrorTrap trap(display);
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        const bool ok = XQueryTree(display, current, &root, &parent, &children, &count) != 0;
        if (children != nullptr) XFree(children);
        if (trap.sync() != 0 || !ok) return 0;
        current = parent;
    }
    // Breadth-first below the focused window, a few levels deep.
    std::vector<WindowId> level{window};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<WindowId> next;
        for (WindowId parentWindow : level) {
            ErrorTrap trap(display);
            Window root = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display, parentWindow, &root, &parent, &children, &count) != 0 && children != nullptr) {
                next.insert(next.end(), children, children + count);
            }
            if (children != nullptr) XFree(children);
            trap.sync();
        }
        for (WindowId child : next) {
            if (windowClass(connection, child)) return child;
        }
        level = std::move(next);
    }
    return 0;
}

}  // namespace

WindowId activeClientWindow(Connection& connection) {
    if (connection.lost()) return 0;
    if (auto active = cardinalProperty(connection, connection.root(), "_NET_ACTIVE_WINDOW")) {
        const WindowId window = active->front();
        if (window != 0 && windowExists(connection, window)) return window;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection.display(), &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == connection.root()) return 0;
    return clientOf(connection, focus);
}

std::optional<QRect> windowRectOnRoot(Connection& connection, WindowId window) {
    Display* display = connection.display();
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || trap.sync() != 0) return std::nullopt;
    if (attributes.map_state != IsViewable) return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, connection.root(), 0, 0, &x, &y, &child);
    if (trap.sync() != 0) return std::nullopt;
    return QRect(x, y, attributes.width, attributes.height);
}

namespace {

// Position and width of a colour channel in a pixel.
struct Channel {
    int shift = 0;
    int bits = 0;
    explicit Channel(unsigned long mask) {
        if (mask == 0) return;
        while ((mask & 1UL) == 0) {
            mask >>= 1;
            ++shift;
        }
        while ((mask & 1UL) != 0) {
            mask >>= 1;
            ++bits;
        }
    }
    int value(unsigned long pixel) const {
        if (bits == 0) return 0;
        const unsigned long raw = (pixel >> shift) & ((1UL << bits) - 1);
        return static_cast<int>(raw * 255 / ((1UL << bits) - 1));
    }
};

QImage toQImage(XImage* image) {
    QImage result(image->width, image->height, QImage::Format_RGB32);
    const bool directCopy = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 &&
                            image->green_mask == 0xff00 && image->blue_mask == 0xff &&
                            image->byte_order == (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst);
    if (directCopy) {
        for (int y = 0; y < image->height; ++y) {
            std::memcpy(result.scanLine(y), image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                        static_cast<std::size_t>(image->width) * 4);
        }
        return result;
    }
    const Channel red(image->red_mask);
    const Channel green(image->green_mask);
    const Channel blue(image->blue_mask);
    for (int y = 0; y < image->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            line[x] = qRgb(red.value(pixel), green.value(pixel), blue.value(pixel));
        }
    }
    return result;
}

QRect rootRect(Connection& connection) {
    Display* display = connection.display();
    const int screen = DefaultScreen(display);
    return QRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));
}

}  // namespace

std::optional<QImage> grabScreenRect(Connection& connection, QRect rect) {
    if (connection.lost()) return std::nullopt;
    const QRect area = rect.intersected(rootRect(connection));
    if (area.isEmpty()) return std::nullopt;
    ErrorTrap trap(connection.display());
    XImage* image = XGetImage(connection.display(), connection.root(), area.x(), area.y(),
                              static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()), AllPlanes,
                              ZPixmap);
    trap.sync();
    if (image == nullptr) return std::nullopt;
    QImage result = toQImage(image);
    XDestroyImage(image);
    return result;
}

std::vector<QRect> monitorRects(Connection& connection) {
    std::vector<QRect> rects;
    int eventBase = 0;
    int errorBase = 0;
    if (XRRQueryExtension(connection.display(), &eventBase, &errorBase) != 0) {
        ErrorTrap trap(connection.display());
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(connection.display(), connection.root(), True, &count);
        for (int i = 0; i < count; ++i) {
            const QRect rect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
            if (monitors[i].primary != 0) rects.insert(rects.begin(), rect);
            else rects.push_back(rect);
        }
        if (monitors != nullptr) XRRFreeMonitors(monitors);
        trap.sync();
    }
    if (rects.empty()) rects.push_back(rootRect(connection));
    return rects;
}

}  // namespace corvanta::x11
