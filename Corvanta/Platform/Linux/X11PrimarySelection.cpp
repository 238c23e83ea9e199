#include "Platform/Linux/X11PrimarySelection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Platform/Linux/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace corvanta {

namespace {

constexpr const char* kTag = "PrimarySelection";
using SteadyClock = std::chrono::steady_clock;

// The bits of a resource id that a display client chooses itself; the others name the client, so
// two windows with equal other bits belong to one client. Xlib keeps the mask in a field its public
// header calls private4 (resource_mask in Xlib's own sources; the layout is part of Xlib's ABI).
unsigned long resourceMask(Display* display) { return reinterpret_cast<_XPrivDisplay>(display)->private4; }

// Waits until the connection has input or the deadline passes; false at the deadline.
bool waitReadable(x11::Connection& connection, SteadyClock::time_point deadline) {
    if (XPending(connection.display()) > 0) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    pollfd descriptor{connection.fd(), POLLIN, 0};
    return ::poll(&descriptor, 1, static_cast<int>(left.count())) > 0 && XPending(connection.display()) > 0;
}

// The next event of `type` for `window`, waiting up to the deadline.
bool nextEvent(x11::Connection& connection, x11::WindowId window, int type, XEvent& event,
               SteadyClock::time_point deadline) {
    for (;;) {
        if (XCheckTypedWindowEvent(connection.display(), window, type, &event)) return true;
        if (connection.lost() || !waitReadable(connection, deadline)) return false;
    }
}

struct PropertyChunk {
    Atom type = None;
    std::string bytes;
    unsigned long remaining = 0;
};

std::optional<PropertyChunk> takeProperty(Display* display, Window window, Atom property, std::size_t maxBytes) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const long longs = static_cast<long>(maxBytes / 4 + 1);
    if (XGetWindowProperty(display, window, property, 0, longs, True, AnyPropertyType, &type, &format, &items, &after,
                           &data) != Success) {
        return std::nullopt;
    }
    PropertyChunk chunk;
    chunk.type = type;
    chunk.remaining = after;
    if (data != nullptr) {
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        chunk.bytes.assign(reinterpret_cast<const char*>(data), items * unit);
        XFree(data);
    }
    return chunk;
}

}  // namespace

// ---- Owner changes ----

class X11PrimarySelection::Watcher : public std::enable_shared_from_this<Watcher> {
public:
    Watcher(std::shared_ptr<LoopLink> link, OwnerHandler handler) : link_(std::move(link)), handler_(std::move(handler)) {}

    bool start() {
        connection_ = x11::Connection::open();
        if (!connection_) return false;
        int errorBase = 0;
        if (!XFixesQueryExtension(connection_->display(), &eventBase_, &errorBase)) {
            log(kTag, "the display has no XFixes extension: selection owners are not watched");
            return false;
        }
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) return false;
        XFixesSelectSelectionInput(connection_->display(), connection_->root(), XA_PRIMARY,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XFlush(connection_->display());
        thread_ = std::thread([self = shared_from_this()] { self->run(); });
        return true;
    }

    // Ends the thread; no handler runs after this returns.
    void stop() {
        running_.store(false);
        if (wake_ >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        }
        if (thread_.joinable()) thread_.join();
        if (wake_ >= 0) ::close(wake_);
        wake_ = -1;
    }

    bool active() const { return running_.load(); }

private:
    void run() {
        Display* display = connection_->display();
        while (running_.load() && !connection_->lost()) {
            while (running_.load() && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == eventBase_ + XFixesSelectionNotify) report(reinterpret_cast<XFixesSelectionNotifyEvent&>(event));
            }
            // No time-out: the server's events and stop() (through `wake_`) are all that can change
            // anything, and a lost connection makes its descriptor ready too.
            pollfd descriptors[2] = {{connection_->fd(), POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(descriptors, 2, -1) < 0 && errno != EINTR) break;
            if ((descriptors[1].revents & POLLIN) != 0) break;
        }
    }

    void report(const XFixesSelectionNotifyEvent& event) {
        PrimaryOwnerChange change;
        change.owner = event.subtype == XFixesSetSelectionOwnerNotify ? event.owner : 0;
        change.serverTime = event.selection_timestamp;
        if (change.owner != 0) {
            const x11::WindowId active = x11::activeClientWindow(*connection_);
            const unsigned long clientBits = ~resourceMask(connection_->display());
            change.ownerIsActiveApplication = active != 0 && (active & clientBits) == (change.owner & clientBits);
        }
        link_->post([weak = weak_from_this(), change] {
            const auto self = weak.lock();
            if (self && self->running_.load() && self->handler_) self->handler_(change);
        });
    }

    std::shared_ptr<LoopLink> link_;
    OwnerHandler handler_;
    std::unique_ptr<x11::Connection> connection_;
    int eventBase_ = 0;
    int wake_ = -1;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

X11PrimarySelection::X11PrimarySelection(MainLoop& loop, std::function<bool()> ownedBySelf)
    : loop_(loop), ownedBySelf_(std::move(ownedBySelf)) {}

X11PrimarySelection::~X11PrimarySelection() { stop(); }

bool X11PrimarySelection::start(OwnerHandler handler) {
    stop();
    auto watcher = std::make_shared<Watcher>(loop_.link(), std::move(handler));
    if (!watcher->start()) return false;
    watcher_ = std::move(watcher);
    return true;
}

void X11PrimarySelection::stop() {
    if (const auto watcher = std::exchange(watcher_, nullptr)) watcher->stop();
}

// ---- Reading ----

Task<std::optional<std::string>> X11PrimarySelection::readText(std::size_t maxBytes, std::chrono::milliseconds timeout) {
    auto read = [maxBytes, timeout] { return readTextNow(maxBytes, timeout); };
    co_return co_await onWorker(std::move(read));
}

std::optional<std::string> X11PrimarySelection::readTextNow(std::size_t maxBytes, std::chrono::milliseconds timeout) {
    const SteadyClock::time_point deadline = SteadyClock::now() + timeout;
    const std::unique_ptr<x11::Connection> connection = x11::Connection::open();
    if (!connection) return std::nullopt;
    Display* display = connection->display();
    if (XGetSelectionOwner(display, XA_PRIMARY) == None) return std::nullopt;

    const Window window = XCreateSimpleWindow(display, connection->root(), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    const Atom property = connection->atom("CORVANTA_PRIMARY");
    const Atom utf8 = connection->atom("UTF8_STRING");
    const Atom incremental = connection->atom("INCR");
    XConvertSelection(display, XA_PRIMARY, utf8, property, window, CurrentTime);
    XFlush(display);

    std::optional<std::string> result;
    XEvent event;
    if (nextEvent(*connection, window, SelectionNotify, event, deadline) && event.xselection.property != None) {
        std::optional<PropertyChunk> first = takeProperty(display, window, property, maxBytes);
        if (first && first->type == incremental) {
            // The owner sends the text in pieces, each announced by a new property value; the
            // first property holds the announced size.
            XFlush(display);
            std::string text;
            bool complete = false;
            while (!complete && nextEvent(*connection, window, PropertyNotify, event, deadline)) {
                if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue) continue;
                std::optional<PropertyChunk> piece = takeProperty(display, window, property, maxBytes);
                XFlush(display);
                if (!piece || piece->remaining > 0) break;
                if (piece->bytes.empty()) {
                    complete = true;
                    break;
                }
                if (text.size() + piece->bytes.size() > maxBytes) break;
                text += piece->bytes;
            }
            if (complete) result = std::move(text);
        } else if (first && first->type == utf8 && first->remaining == 0 && first->bytes.size() <= maxBytes) {
            result = std::move(first->bytes);
        }
    }
    XDestroyWindow(display, window);
    XFlush(display);
    if (result) result = text::decodeUtf8Lossy(*result);
    return result;
}

}  // namespace corvanta
