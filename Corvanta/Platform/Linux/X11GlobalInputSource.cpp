#include "Platform/Linux/X11GlobalInputSource.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "Foundation/Log.h"
#include "Platform/Linux/X11Keymap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/record.h>

namespace corvanta {

namespace {

constexpr const char* kLogTag = "GlobalInput";
constexpr unsigned int kGroupBits = 0x6000;
constexpr int kRecordPollMs = 20;  // XKB group in a core state (bits 13-14)

using Clock = std::chrono::steady_clock;

// The handlers, owned by the main loop; jobs find them inactive after stop().
struct Delivery {
    GlobalInputSource::KeyHandler keyHandler;
    GlobalInputSource::MouseHandler mouseHandler;
    bool active = true;
};

// What the main loop tells the reading thread. Thread-safe.
class Mailbox {
public:
    Mailbox() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Mailbox() {
        if (wakeFd_ >= 0) close(wakeFd_);
    }
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    int fd() const { return wakeFd_; }

    void requestStop() {
        std::lock_guard lock(mutex_);
        stop_ = true;
        wake();
    }
    void setChords(std::vector<HotkeyConfig> chords) {
        std::lock_guard lock(mutex_);
        chords_ = std::move(chords);
        wake();
    }
    void decide(std::uint64_t serial, bool swallow) {
        std::lock_guard lock(mutex_);
        decisions_.emplace_back(serial, swallow);
        wake();
    }

    struct Taken {
        bool stop = false;
        std::optional<std::vector<HotkeyConfig>> chords;
        std::deque<std::pair<std::uint64_t, bool>> decisions;
    };
    Taken take() {
        std::uint64_t counter = 0;
        [[maybe_unused]] const ssize_t ignored = read(wakeFd_, &counter, sizeof counter);
        std::lock_guard lock(mutex_);
        Taken taken{stop_, std::move(chords_), std::move(decisions_)};
        chords_.reset();
        decisions_.clear();
        return taken;
    }

private:
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = write(wakeFd_, &one, sizeof one);
    }

    int wakeFd_;
    std::mutex mutex_;
    bool stop_ = false;
    std::optional<std::vector<HotkeyConfig>> chords_;
    std::deque<std::pair<std::uint64_t, bool>> decisions_;
};

GlobalMouseEvent::Button buttonOf(unsigned int button) {
    switch (button) {
        case 1: return GlobalMouseEvent::Button::left;
        case 2: return GlobalMouseEvent::Button::middle;
        case 3: return GlobalMouseEvent::Button::right;
        default: return GlobalMouseEvent::Button::other;
    }
}

bool isWheel(unsigned int button) { return button >= 4 && button <= 7; }

}  // namespace

// Reads the display on its own thread: grabs, raw events, XKB state and keymap changes.
class X11GlobalInputSource::Worker {
public:
    Worker(std::shared_ptr<LoopLink> link, std::shared_ptr<Delivery> delivery, Observation observation,
           std::chrono::milliseconds decisionTimeout)
        : link_(std::move(link)), delivery_(std::move(delivery)), mailbox_(std::make_shared<Mailbox>()),
          observation_(observation), decisionTimeout_(decisionTimeout) {}

    ~Worker() {
        if (thread_.joinable()) thread_.join();
    }

    // Opens and sets up the connections on the calling thread; throws GlobalInputError.
    void open(std::vector<HotkeyConfig> chords);
    // The thread never outlives shutdown(), which the owner calls before letting go.
    void launch() { thread_ = std::thread([this] { run(); }); }
    // Main loop: no handler runs after this.
    void deactivate() { delivery_->active = false; }
    void shutdown() {
        mailbox_->requestStop();
        if (thread_.joinable()) thread_.join();
    }
    Mailbox& mailbox() { return *mailbox_; }

private:
    struct Grab {
        x11::XKeyCode keycode = 0;
        unsigned int state = 0;
    };
    struct Pending {
        std::uint64_t serial = 0;
        Time time = 0;
        x11::XKeyCode keycode = 0;
        Clock::time_point deadline;
    };

    void setUpXInput2();
    void setUpRecord();
    void setUpXkb();
    void run();
    void processEvents();
    void dispatch(XEvent& event);
    void handleCommands(Mailbox::Taken taken);
    void reloadKeymap();
    void regrab();
    void ungrabAll();
    void allow(bool swallow, Time time);
    void onGrabbedPress(const XKeyEvent& event);
    void onKey(x11::XKeyCode keycode, bool pressed, unsigned int coreState);
    void onButton(unsigned int button, bool pressed, QPoint position, unsigned int coreState);
    void onXkbState(unsigned int mods, int group, x11::XKeyCode keycode);
    QPoint queryPointer();
    unsigned int withoutLocks(unsigned int state) const;
    bool isGrabbed(x11::XKeyCode keycode, unsigned int state) const;
    void post(GlobalInputEvent event, std::optional<std::uint64_t> decisionSerial = std::nullopt);
    void postMouse(GlobalMouseEvent event);
    static void recordCallback(XPointer self, XRecordInterceptData* data);
    // RECORD sees device events before the server fills in their state, and on a connection of
    // its own (unordered with the XKB notifications): the modifiers are followed from the
    // recorded modifier keys themselves, the locks from the XKB state.
    void trackRecordedModifier(x11::XKeyCode keycode, bool pressed);
    unsigned int recordedState() const;
    std::multiset<x11::XKeyCode> recordedModifiersDown_;
    bool recordClosing_ = false;  // events that still come in while stopping are dropped
    bool recordEnded_ = false;    // the server sent the end of the recorded data
    bool recordArrived_ = false;  // RECORD data was handled since the worker last waited
    void closeRecord();

    std::shared_ptr<LoopLink> link_;
    std::shared_ptr<Delivery> delivery_;
    std::shared_ptr<Mailbox> mailbox_;
    Observation observation_;
    std::chrono::milliseconds decisionTimeout_;
    std::thread thread_;

    // Thread state (the reading thread only, after launch()).
    std::unique_ptr<x11::Connection> connection_;
    std::unique_ptr<x11::Connection> recordData_;
    XRecordContext recordContext_ = 0;
    int xiOpcode_ = -1;
    int xkbEventBase_ = -1;
    std::optional<x11::Keymap> keymap_;
    std::vector<HotkeyConfig> chords_;
    std::vector<Grab> grabs_;
    unsigned int coreState_ = 0;
    int group_ = 0;
    Modifiers reportedModifiers_;
    std::set<x11::XKeyCode> down_;
    std::map<x11::XKeyCode, std::optional<bool>> grabbedDown_;  // decided swallow, or undecided
    std::optional<Pending> pending_;
    std::uint64_t nextSerial_ = 1;
    bool reportedLoss_ = false;
};

void X11GlobalInputSource::Worker::open(std::vector<HotkeyConfig> chords) {
    chords_ = std::move(chords);
    connection_ = x11::Connection::open();
    if (!connection_) throw GlobalInputError("Global hotkeys need an X11 display, and none could be opened.");
    setUpXkb();
    if (observation_ != Observation::record) {
        try {
            setUpXInput2();
            observation_ = Observation::xinput2;
        } catch (const GlobalInputError&) {
            if (observation_ == Observation::xinput2) throw;
            observation_ = Observation::record;
        }
    }
    if (observation_ == Observation::record) setUpRecord();
    regrab();
    XFlush(connection_->display());
}

void X11GlobalInputSource::Worker::setUpXkb() {
    Display* display = connection_->display();
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &xkbEventBase_, &error, &major, &minor)) {
        throw GlobalInputError("The X server lacks the XKB extension that global hotkeys need.");
    }
    keymap_ = x11::Keymap::load(*connection_);
    if (!keymap_) throw GlobalInputError("The X server's keyboard map could not be read.");
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask);
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask,
                          XkbModifierStateMask | XkbGroupStateMask);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
        coreState_ = state.mods;
        group_ = state.group;
        reportedModifiers_ = keymap_->modifiersFromState(coreState_);
    }
}

void X11GlobalInputSource::Worker::setUpXInput2() {
    Display* display = connection_->display();
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &xiOpcode_, &event, &error)) {
        throw GlobalInputError("The X server lacks the XInput extension.");
    }
    int major = 2;
    int minor = 1;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
        throw GlobalInputError("The X server's XInput is older than 2.1.");
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    x11::ErrorTrap trap(display);
    XISelectEvents(display, connection_->root(), &mask, 1);
    if (trap.sync() != 0) throw GlobalInputError("The X server refused XInput raw events.");
}

void X11GlobalInputSource::Worker::setUpRecord() {
    Display* display = connection_->display();
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(display, &major, &minor)) {
        throw GlobalInputError("The X server has neither XInput 2.1 nor the RECORD extension; global keys cannot be "
                               "observed.");
    }
    recordData_ = x11::Connection::open();
    if (!recordData_) throw GlobalInputError("A second X11 connection for RECORD could not be opened.");
    XRecordRange* range = XRecordAllocRange();
    if (range == nullptr) throw GlobalInputError("RECORD could not allocate a range.");
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonRelease;
    XRecordClientSpec clients = XRecordAllClients;
    recordContext_ = XRecordCreateContext(display, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(display, False);
    if (recordContext_ == 0 || !XRecordEnableContextAsync(recordData_->display(), recordContext_, recordCallback,
                                                          reinterpret_cast<XPointer>(this))) {
        throw GlobalInputError("The RECORD context could not be enabled.");
    }
}

void X11GlobalInputSource::Worker::recordCallback(XPointer self, XRecordInterceptData* data) {
    auto* worker = reinterpret_cast<Worker*>(self);
    if (data->category == XRecordEndOfData) worker->recordEnded_ = true;
    worker->recordArrived_ = true;
    if (data->category == XRecordFromServer && data->data != nullptr && !worker->recordClosing_) {
        const auto* event = reinterpret_cast<const xEvent*>(data->data);
        const int type = event->u.u.type & 0x7f;
        const unsigned int detail = event->u.u.detail;
        if (type == KeyPress || type == KeyRelease) worker->trackRecordedModifier(detail, type == KeyPress);
        const unsigned int state = worker->recordedState();
        if (type == KeyPress || type == KeyRelease) {
            worker->onKey(detail, type == KeyPress, state);
        } else if (type == ButtonPress || type == ButtonRelease) {
            const QPoint position(event->u.keyButtonPointer.rootX, event->u.keyButtonPointer.rootY);
            worker->onButton(detail, type == ButtonPress, position, state);
        }
    }
    XRecordFreeData(data);
}

void X11GlobalInputSource::Worker::trackRecordedModifier(x11::XKeyCode keycode, bool pressed) {
    if (!keymap_->modifierOfKey(keycode)) return;
    if (pressed) {
        if (!recordedModifiersDown_.contains(keycode)) recordedModifiersDown_.insert(keycode);
    } else {
        recordedModifiersDown_.erase(keycode);
    }
}

unsigned int X11GlobalInputSource::Worker::recordedState() const {
    Modifiers held;
    for (x11::XKeyCode keycode : recordedModifiersDown_) held = held | *keymap_->modifierOfKey(keycode);
    const unsigned int locks = LockMask | keymap_->numLockMask() | keymap_->scrollLockMask();
    return keymap_->stateFromModifiers(held) | (coreState_ & locks);
}

void X11GlobalInputSource::Worker::run() {
    Display* display = connection_->display();
    bool stopping = false;
    while (!stopping) {
        processEvents();
        // RECORD data may sit in Xlib's buffer without the socket being readable: while data
        // keeps coming, look again soon. A look that found none left the buffer empty, so from
        // then on the socket announces the next data and an idle worker sleeps until something
        // happens.
        int timeout = recordData_ && recordArrived_ ? kRecordPollMs : -1;
        recordArrived_ = false;
        if (pending_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending_->deadline - Clock::now());
            const int untilDeadline = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            timeout = timeout < 0 ? untilDeadline : std::min(timeout, untilDeadline);
        }
        pollfd fds[3] = {{mailbox_->fd(), POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        if (!connection_->lost()) fds[1].fd = connection_->fd();
        if (recordData_ && !recordData_->lost()) fds[2].fd = recordData_->fd();
        poll(fds, 3, timeout);
        if ((fds[1].revents & (POLLHUP | POLLERR)) != 0 || connection_->lost()) {
            if (!reportedLoss_) log(kLogTag, "the X11 connection closed; global keys are no longer seen");
            reportedLoss_ = true;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            Mailbox::Taken taken = mailbox_->take();
            stopping = taken.stop;
            handleCommands(std::move(taken));
        }
        if (pending_ && Clock::now() >= pending_->deadline) {
            log(kLogTag, "no answer for a held-back hotkey press in time; it goes to the focused window");
            grabbedDown_[pending_->keycode] = false;
            allow(false, pending_->time);
        }
        if (!connection_->lost()) XFlush(display);
    }
    if (connection_->lost()) {
        recordClosing_ = true;
        recordData_.reset();
        return;
    }
    if (pending_) allow(false, pending_->time);
    ungrabAll();
    closeRecord();
    XSync(display, False);
}

void X11GlobalInputSource::Worker::closeRecord() {
    if (recordContext_ == 0) return;
    Display* display = connection_->display();
    recordClosing_ = true;
    XRecordDisableContext(display, recordContext_);
    XSync(display, False);
    // The data connection still delivers replies until the end of data: let them all come in
    // while this worker is whole, so no callback reaches a half-destroyed worker later.
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (!recordEnded_ && !recordData_->lost() && Clock::now() < deadline) {
        XRecordProcessReplies(recordData_->display());
        pollfd fd{recordData_->fd(), POLLIN, 0};
        poll(&fd, 1, kRecordPollMs);
    }
    XRecordFreeContext(display, recordContext_);
    recordContext_ = 0;
    recordData_.reset();
}

void X11GlobalInputSource::Worker::processEvents() {
    if (recordData_ && !recordData_->lost()) XRecordProcessReplies(recordData_->display());
    if (connection_->lost()) return;
    Display* display = connection_->display();
    while (!connection_->lost() && XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        dispatch(event);
    }
}

void X11GlobalInputSource::Worker::dispatch(XEvent& event) {
    Display* display = connection_->display();
    if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_) {
        if (XGetEventData(display, &event.xcookie) == 0) return;
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        const auto detail = static_cast<unsigned int>(raw->detail);
        switch (event.xcookie.evtype) {
            case XI_RawKeyPress: onKey(detail, true, coreState_); break;
            case XI_RawKeyRelease: onKey(detail, false, coreState_); break;
            case XI_RawButtonPress: onButton(detail, true, queryPointer(), coreState_); break;
            case XI_RawButtonRelease: onButton(detail, false, queryPointer(), coreState_); break;
            default: break;
        }
        XFreeEventData(display, &event.xcookie);
        return;
    }
    if (event.type == xkbEventBase_) {
        const auto& xkbEvent = reinterpret_cast<const XkbEvent&>(event);
        switch (xkbEvent.any.xkb_type) {
            case XkbStateNotify:
                onXkbState(xkbEvent.state.mods, xkbEvent.state.group, xkbEvent.state.keycode);
                break;
            case XkbNewKeyboardNotify:
            case XkbMapNotify: reloadKeymap(); break;
            default: break;
        }
        return;
    }
    switch (event.type) {
        case KeyPress: onGrabbedPress(event.xkey); break;
        case KeyRelease:
            // The release of a held grabbed key arrives here; raw events may miss it.
            if (grabbedDown_.contains(event.xkey.keycode)) onKey(event.xkey.keycode, false, event.xkey.state);
            break;
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request != MappingPointer) reloadKeymap();
            break;
        default: break;
    }
}

void X11GlobalInputSource::Worker::handleCommands(Mailbox::Taken taken) {
    if (taken.chords) {
        chords_ = std::move(*taken.chords);
        regrab();
    }
    for (const auto& [serial, swallow] : taken.decisions) {
        if (!pending_ || pending_->serial != serial) continue;  // answered too late
        grabbedDown_[pending_->keycode] = swallow;
        allow(swallow, pending_->time);
    }
}

void X11GlobalInputSource::Worker::reloadKeymap() {
    std::optional<x11::Keymap> fresh = x11::Keymap::load(*connection_);
    if (!fresh) return;
    const bool moved = !keymap_ || !keymap_->sameGrabsAs(*fresh);
    keymap_ = std::move(fresh);
    if (moved) regrab();
}

void X11GlobalInputSource::Worker::ungrabAll() {
    Display* display = connection_->display();
    x11::ErrorTrap trap(display);
    for (const Grab& grab : grabs_) {
        for (unsigned int locks : keymap_->lockCombinations()) {
            XUngrabKey(display, static_cast<int>(grab.keycode), grab.state | locks, connection_->root());
        }
    }
    trap.sync();
    grabs_.clear();
}

void X11GlobalInputSource::Worker::regrab() {
    if (connection_->lost()) return;
    ungrabAll();
    Display* display = connection_->display();
    for (const HotkeyConfig& chord : chords_) {
        const std::string name = chord.displayString();
        if ((chord.modifiers & hotkey_modifier::function) != 0) {
            log(kLogTag, "cannot grab " + name + ": the fn key has no X11 counterpart");
            continue;
        }
        const std::optional<x11::XKeyCode> keycode = keymap_->keycodeFor(chord.keyCode);
        if (!keycode || keymap_->isModifierKey(*keycode)) {
            log(kLogTag, "cannot grab " + name + ": no such key on this keyboard");
            continue;
        }
        const unsigned int state = keymap_->stateFromModifiers(modifiersFromStored(chord.modifiers));
        x11::ErrorTrap trap(display);
        for (unsigned int locks : keymap_->lockCombinations()) {
            XGrabKey(display, static_cast<int>(*keycode), state | locks, connection_->root(), False, GrabModeAsync,
                     GrabModeSync);
        }
        if (trap.sync() != 0) {
            for (unsigned int locks : keymap_->lockCombinations()) {
                XUngrabKey(display, static_cast<int>(*keycode), state | locks, connection_->root());
            }
            trap.sync();
            log(kLogTag, "cannot grab " + name + ": another application holds it; it is only observed");
            continue;
        }
        grabs_.push_back({*keycode, state});
    }
}

void X11GlobalInputSource::Worker::allow(bool swallow, Time time) {
    XAllowEvents(connection_->display(), swallow ? AsyncKeyboard : ReplayKeyboard, time);
    XFlush(connection_->display());
    pending_.reset();
}

unsigned int X11GlobalInputSource::Worker::withoutLocks(unsigned int state) const {
    return state & ~(LockMask | keymap_->numLockMask() | keymap_->scrollLockMask() | kGroupBits) & 0xff;
}

bool X11GlobalInputSource::Worker::isGrabbed(x11::XKeyCode keycode, unsigned int state) const {
    const unsigned int clean = withoutLocks(state);
    return std::any_of(grabs_.begin(), grabs_.end(),
                       [&](const Grab& grab) { return grab.keycode == keycode && grab.state == clean; });
}

void X11GlobalInputSource::Worker::onGrabbedPress(const XKeyEvent& event) {
    const x11::XKeyCode keycode = event.keycode;
    const auto held = grabbedDown_.find(keycode);
    if (held != grabbedDown_.end()) {
        // Auto-repeat of a held hotkey key: it goes where the first press went, unreported.
        if (held->second) allow(*held->second, event.time);
        return;
    }
    if (!isGrabbed(keycode, event.state)) return;  // another key pressed while a hotkey is held
    const std::uint64_t serial = nextSerial_++;
    pending_ = Pending{serial, event.time, keycode, Clock::now() + decisionTimeout_};
    grabbedDown_[keycode] = std::nullopt;
    const Modifiers modifiers = keymap_->modifiersFromState(event.state);
    post({GlobalInputEvent::Type::keyDown, keymap_->storedKeyFor(keycode).value_or(kNoStoredKeyCode),
          storedFromModifiers(modifiers), keymap_->characters(keycode, event.state, group_)},
         serial);
}

void X11GlobalInputSource::Worker::onKey(x11::XKeyCode keycode, bool pressed, unsigned int coreState) {
    if (pressed && !down_.insert(keycode).second) return;  // held down: auto-repeat
    // A release is reported once: by the raw stream or, for a grabbed key, by the grab, whichever
    // comes first; a key that went down before the source started has no release to report.
    if (!pressed) {
        grabbedDown_.erase(keycode);
        if (down_.erase(keycode) == 0) return;
    }
    if (keymap_->isModifierKey(keycode)) return;  // modifier changes come from the XKB state
    if (pressed && isGrabbed(keycode, coreState)) return;  // the grab reports it
    const Modifiers modifiers = keymap_->modifiersFromState(coreState);
    post({pressed ? GlobalInputEvent::Type::keyDown : GlobalInputEvent::Type::keyUp,
          keymap_->storedKeyFor(keycode).value_or(kNoStoredKeyCode), storedFromModifiers(modifiers),
          pressed ? keymap_->characters(keycode, coreState, group_) : std::string()});
}

void X11GlobalInputSource::Worker::onButton(unsigned int button, bool pressed, QPoint position,
                                            unsigned int coreState) {
    if (isWheel(button)) return;
    const std::uint64_t modifiers = storedFromModifiers(keymap_->modifiersFromState(coreState));
    postMouse({buttonOf(button), pressed, position, modifiers});
}

void X11GlobalInputSource::Worker::onXkbState(unsigned int mods, int group, x11::XKeyCode keycode) {
    coreState_ = mods;
    group_ = group;
    const Modifiers modifiers = keymap_->modifiersFromState(mods);
    if (modifiers == reportedModifiers_) return;
    reportedModifiers_ = modifiers;
    post({GlobalInputEvent::Type::flagsChanged, keymap_->storedKeyFor(keycode).value_or(kNoStoredKeyCode),
          storedFromModifiers(modifiers),
          {}});
}

namespace {

struct RootPointer {
    QPoint position;
    unsigned int mask = 0;
};

RootPointer queryRootPointer(Display* display, Window rootWindow) {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, rootWindow, &root, &child, &rootX, &rootY, &x, &y, &mask);
    return {{rootX, rootY}, mask};
}

}  // namespace

QPoint X11GlobalInputSource::Worker::queryPointer() {
    return queryRootPointer(connection_->display(), connection_->root()).position;
}

void X11GlobalInputSource::Worker::post(GlobalInputEvent event, std::optional<std::uint64_t> decisionSerial) {
    link_->post([delivery = delivery_, mailbox = mailbox_, event = std::move(event), decisionSerial] {
        bool swallow = false;
        if (delivery->active && delivery->keyHandler) swallow = delivery->keyHandler(event);
        if (decisionSerial) mailbox->decide(*decisionSerial, swallow);
    });
}

void X11GlobalInputSource::Worker::postMouse(GlobalMouseEvent event) {
    link_->post([delivery = delivery_, event] {
        if (!delivery->active) return;
        if (delivery->mouseHandler) delivery->mouseHandler(event);
        if (delivery->active && delivery->keyHandler && event.button == GlobalMouseEvent::Button::left &&
            !event.pressed) {
            delivery->keyHandler({GlobalInputEvent::Type::leftMouseUp, 0, event.modifiers, {}});
        }
    });
}

X11GlobalInputSource::X11GlobalInputSource(MainLoop& loop, Observation observation,
                                           std::chrono::milliseconds decisionTimeout)
    : loop_(loop), observation_(observation), decisionTimeout_(decisionTimeout) {}

X11GlobalInputSource::~X11GlobalInputSource() { stop(); }

void X11GlobalInputSource::start(KeyHandler keyHandler, MouseHandler mouseHandler) {
    stop();
    auto delivery = std::make_shared<Delivery>();
    delivery->keyHandler = std::move(keyHandler);
    delivery->mouseHandler = std::move(mouseHandler);
    auto worker = std::make_shared<Worker>(loop_.link(), delivery, observation_, decisionTimeout_);
    worker->open(chords_);
    worker->launch();
    worker_ = std::move(worker);
}

void X11GlobalInputSource::stop() {
    if (!worker_) return;
    worker_->deactivate();
    worker_->shutdown();
    worker_.reset();
}

bool X11GlobalInputSource::isRunning() const { return worker_ != nullptr; }

void X11GlobalInputSource::setSwallowableChords(std::vector<HotkeyConfig> chords) {
    chords_ = chords;
    if (worker_) worker_->mailbox().setChords(std::move(chords));
}

PointerState X11GlobalInputSource::pointerState() {
    if (!queries_ || queries_->lost()) queries_ = x11::Connection::open();
    if (!queries_) return {};
    const auto [position, mask] = queryRootPointer(queries_->display(), queries_->root());
    return {position, (mask & Button1Mask) != 0, (mask & Button2Mask) != 0, (mask & Button3Mask) != 0};
}

}  // namespace corvanta
