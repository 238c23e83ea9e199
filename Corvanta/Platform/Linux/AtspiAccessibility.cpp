// GLib's headers use `signals` as a member name: include them before anything from Qt.
#include <atspi/atspi.h>
#include <gio/gio.h>

#include "Platform/Linux/AtspiAccessibility.h"

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Foundation/WorkerRegistry.h"
#include "Platform/Linux/AtspiOffsets.h"
#include "Platform/Linux/QuietDefaultContext.h"

namespace corvanta {

namespace atspi {

namespace {

constexpr const char* kLogTag = "Accessibility";
constexpr int kStatusCallTimeoutMs = 500;
// Turning accessibility on may first start the bus launcher and its settings service.
constexpr int kEnableCallTimeoutMs = 5000;
// Bounds of the search for the focused element when no focus event has told us.
constexpr int kSearchMaxNodes = 1500;
constexpr int kSearchMaxDepth = 40;
constexpr int kSearchMaxChildren = 400;
constexpr int kMaxParentWalk = 64;

struct ObjectUnref {
    void operator()(gpointer object) const {
        if (object != nullptr) g_object_unref(object);
    }
};
template <class T>
using Ref = std::unique_ptr<T, ObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

struct VariantUnref {
    void operator()(GVariant* variant) const {
        if (variant != nullptr) g_variant_unref(variant);
    }
};
using VariantRef = std::unique_ptr<GVariant, VariantUnref>;

// A GError out-parameter that frees what it caught.
class Error {
public:
    ~Error() { reset(); }
    GError** out() {
        reset();
        return &error_;
    }
    bool failed() const { return error_ != nullptr; }

private:
    void reset() {
        if (error_ != nullptr) g_error_free(error_);
        error_ = nullptr;
    }
    GError* error_ = nullptr;
};

// Whether the calling thread is the Qt GUI thread: while it waits, this process's own windows
// cannot answer over AT-SPI (their answers come from that thread).
bool onGuiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

bool inThisProcess(AtspiAccessible* object) {
    Error error;
    const guint pid = atspi_accessible_get_process_id(object, error.out());
    return !error.failed() && pid == static_cast<guint>(getpid());
}

Ref<AtspiAccessible> addRef(AtspiAccessible* object) {
    return Ref<AtspiAccessible>(object != nullptr ? static_cast<AtspiAccessible*>(g_object_ref(object)) : nullptr);
}

AtspiRole roleOf(AtspiAccessible* object) {
    Error error;
    const AtspiRole role = atspi_accessible_get_role(object, error.out());
    return error.failed() ? ATSPI_ROLE_INVALID : role;
}

bool hasState(AtspiAccessible* object, AtspiStateType state) {
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    return states && atspi_state_set_contains(states.get(), state) &&
           !atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT);
}

int childCountOf(AtspiAccessible* object) {
    Error error;
    const int count = atspi_accessible_get_child_count(object, error.out());
    return error.failed() ? 0 : count;
}

Ref<AtspiAccessible> childOf(AtspiAccessible* object, int index) {
    Error error;
    Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, index, error.out()));
    return error.failed() ? nullptr : std::move(child);
}

std::optional<QRectF> rectOf(AtspiRect* rect) {
    if (rect == nullptr) return std::nullopt;
    const QRectF result(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    return result;
}

// The text of a text object as the application counts it.
struct TextState {
    std::string text;
    std::int64_t count = 0;
    OffsetConvention convention;
};

std::optional<TextState> readText(AtspiAccessible* object, AtspiText* textObject) {
    Error error;
    const gint count = atspi_text_get_character_count(textObject, error.out());
    if (error.failed() || count < 0) return std::nullopt;
    std::unique_ptr<gchar, GFree> text(atspi_text_get_text(textObject, 0, count, error.out()));
    if (error.failed() || !text) return std::nullopt;
    std::unique_ptr<gchar, GFree> toolkit(atspi_accessible_get_toolkit_name(object, error.out()));
    TextState state;
    state.text = text::decodeUtf8Lossy(text.get());
    state.count = count;
    state.convention = conventionFor(toolkit ? toolkit.get() : "", state.text, count);
    return state;
}

// The selection [start, end) in the object's offsets, or the caret as an empty range.
std::optional<std::pair<gint, gint>> selectionOffsets(AtspiText* textObject) {
    Error error;
    const gint selections = atspi_text_get_n_selections(textObject, error.out());
    if (!error.failed() && selections > 0) {
        if (AtspiRange* range = atspi_text_get_selection(textObject, 0, error.out())) {
            const std::pair<gint, gint> offsets{range->start_offset, range->end_offset};
            g_free(range);
            if (!error.failed() && offsets.first >= 0 && offsets.first < offsets.second) return offsets;
        }
    }
    const gint caret = atspi_text_get_caret_offset(textObject, error.out());
    if (error.failed() || caret < 0) return std::nullopt;
    return std::pair{caret, caret};
}

AccessibleTextRange toUtf16Range(const TextState& state, std::pair<gint, gint> offsets) {
    const std::int64_t start = toUtf16(state.text, offsets.first, state.convention.unit);
    const std::int64_t end = toUtf16(state.text, offsets.second, state.convention.unit);
    return {start, std::max<std::int64_t>(0, end - start)};
}

}  // namespace

// The thread that makes every libatspi call, one per process (libatspi keeps process-wide state).
class Runtime {
public:
    static Runtime& instance() {
        // Lives as long as the process: its thread waits in the GLib loop until the application
        // stops its workers (see WorkerRegistry).
        static Runtime* runtime = new Runtime();
        return *runtime;
    }

    // Runs `work` on the runtime's thread and returns its result; once the runtime has stopped,
    // runs nothing and returns an empty result.
    template <class Work>
    auto call(Work work) -> std::invoke_result_t<Work&> {
        using Result = std::invoke_result_t<Work&>;
        if (std::this_thread::get_id() == threadId_) return work();
        std::packaged_task<Result()> task(std::move(work));
        auto future = task.get_future();
        if (!post([&task] { task(); })) return Result();
        const GuiWait wait(*this);
        return future.get();
    }

    // Runs `work` on the runtime's thread later. False, with `work` dropped, once the runtime has
    // stopped; work handed over before that still runs.
    bool post(std::function<void()> work) {
        std::lock_guard lock(stopMutex_);
        if (stopped_) return false;
        auto* heapWork = new std::function<void()>(std::move(work));
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            heapWork, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        return true;
    }

    // Hands status work (a read, turning accessibility on) to the runtime's thread without
    // waiting for it; trusted() waits until all such work handed over so far is done.
    void postStatus(std::function<void()> work) {
        {
            std::lock_guard lock(statusMutex_);
            ++pendingStatus_;
        }
        const bool posted = post([this, work = std::move(work)] {
            work();
            settleStatus();
        });
        if (!posted) settleStatus();
    }

    // The latest state read; waits for status work in progress (each bounded by its time-out).
    bool trusted() {
        if (std::this_thread::get_id() != threadId_) {
            const GuiWait wait(*this);
            std::unique_lock lock(statusMutex_);
            statusSettled_.wait(lock, [this] { return pendingStatus_ == 0; });
        }
        return trusted_.load();
    }

    void setCallTimeout(std::chrono::milliseconds timeout) {
        call([this, timeout] {
            timeoutMs_ = static_cast<int>(timeout.count());
            if (initialized_) atspi_set_timeout(timeoutMs_, 0);
        });
    }

    // ---- on the runtime's thread ----

    // Reads whether the bus answers and is enabled; connects libatspi the first time it answers.
    bool readStatus(int timeoutMs = kStatusCallTimeoutMs) {
        const bool reachable = busReachable(timeoutMs);
        if (reachable && !initialized_) initialize();
        // A bus given through AT_SPI_BUS_ADDRESS may have no launcher to ask: it counts as enabled.
        const bool enabled = reachable && initialized_ &&
                             statusEnabled(timeoutMs).value_or(std::getenv("AT_SPI_BUS_ADDRESS") != nullptr);
        trusted_.store(enabled);
        watchStatus();
        return enabled;
    }

    // From the first read on, the state follows the bus instead of being polled: the launcher
    // announces every change of org.a11y.Status (IsEnabled turned on or off) with
    // PropertiesChanged, and its appearing or going away is a change as well. Each is read afresh
    // on this thread (the subscriptions deliver to its context).
    void watchStatus() {
        if (watching_) return;
        GDBusConnection* bus = sessionBus();
        if (bus == nullptr) return;
        watching_ = true;
        g_dbus_connection_signal_subscribe(
            bus, "org.a11y.Bus", "org.freedesktop.DBus.Properties", "PropertiesChanged", "/org/a11y/bus",
            "org.a11y.Status", G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) {
                static_cast<Runtime*>(self)->readStatus();
            },
            this, nullptr);
        // The first answer (owner or none) also arrives here; only a change of owner is news.
        g_bus_watch_name_on_connection(
            bus, "org.a11y.Bus", G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
                static_cast<Runtime*>(self)->launcherChanged(owner);
            },
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<Runtime*>(self)->launcherChanged(""); },
            this, nullptr);
    }

    void launcherChanged(const std::string& owner) {
        if (launcherOwner_ && *launcherOwner_ == owner) return;
        const bool first = !launcherOwner_;
        launcherOwner_ = owner;
        if (!first) readStatus();
    }

    bool enable() {
        if (GDBusConnection* bus = sessionBus(); bus != nullptr && busReachable(kEnableCallTimeoutMs)) {
            Error error;
            VariantRef reply(g_dbus_connection_call_sync(
                bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
                G_DBUS_CALL_FLAGS_NONE, kEnableCallTimeoutMs, nullptr, error.out()));
            if (error.failed()) log(kLogTag, "could not turn accessibility on: the accessibility bus did not answer");
        }
        return readStatus(kEnableCallTimeoutMs);
    }

    bool initialized() const { return initialized_; }

    // The focused element: the last one a focus event named while it still has focus, else the
    // focused element inside the active window. `skipOwnProcess`: leave this process's windows
    // out (the caller blocks the thread that would answer for them).
    Ref<AtspiAccessible> focusedObject(bool skipOwnProcess) {
        if (!initialized_) return nullptr;
        if (focused_ && !(skipOwnProcess && inThisProcess(focused_.get()))) {
            atspi_accessible_clear_cache(focused_.get());
            if (hasState(focused_.get(), ATSPI_STATE_FOCUSED)) return addRef(focused_.get());
            focused_.reset();
        }
        for (auto& window : activeWindows(skipOwnProcess)) {
            if (auto found = searchFocused(window.get())) {
                focused_ = addRef(found.get());
                return found;
            }
        }
        return nullptr;
    }

    // The focused element's text and selection in one pass on this thread (the text is read
    // once); nothing for a password field or an element without readable text.
    std::optional<FocusedText> focusedText(bool skipOwnProcess) {
        auto focused = focusedObject(skipOwnProcess);
        if (!focused || roleOf(focused.get()) == ATSPI_ROLE_PASSWORD_TEXT) return std::nullopt;
        Ref<AtspiText> textObject(atspi_accessible_get_text_iface(focused.get()));
        if (!textObject) return std::nullopt;
        auto state = readText(focused.get(), textObject.get());
        if (!state) return std::nullopt;
        const auto offsets = selectionOffsets(textObject.get());
        std::optional<AccessibleTextRange> range;
        if (offsets) range = toUtf16Range(*state, *offsets);
        return FocusedText{std::move(state->text), range};
    }

    // The top-level window (the child of its application) that holds `object`.
    static Ref<AtspiAccessible> windowOf(AtspiAccessible* object) {
        auto current = addRef(object);
        for (int depth = 0; depth < kMaxParentWalk && current; ++depth) {
            Error error;
            Ref<AtspiAccessible> parent(atspi_accessible_get_parent(current.get(), error.out()));
            if (error.failed() || !parent) return nullptr;
            if (roleOf(parent.get()) == ATSPI_ROLE_APPLICATION) return current;
            current = std::move(parent);
        }
        return nullptr;
    }

    Ref<AtspiAccessible> activeWindow(bool skipOwnProcess) {
        auto windows = activeWindows(skipOwnProcess);
        return windows.empty() ? nullptr : std::move(windows.front());
    }

private:
    // Marks the GUI thread as blocked on this thread while it lives (it dispatches nothing then).
    class GuiWait {
    public:
        explicit GuiWait(Runtime& runtime) : runtime_(onGuiThread() ? &runtime : nullptr) {
            if (runtime_ != nullptr) ++runtime_->guiWaiting_;
        }
        ~GuiWait() {
            if (runtime_ != nullptr) --runtime_->guiWaiting_;
        }
        GuiWait(const GuiWait&) = delete;
        GuiWait& operator=(const GuiWait&) = delete;

    private:
        Runtime* runtime_;
    };

    Runtime() : context_(g_main_context_new()) {
        std::promise<std::thread::id> started;
        auto startedFuture = started.get_future();
        WorkerRegistry::shared().startService("accessibility runtime", {}, [this, &started](std::stop_token stop) {
            // Owned by this thread from the start, so work handed over always runs here.
            g_main_context_acquire(context_);
            g_main_context_push_thread_default(context_);
            const std::stop_callback quit(stop, [this] {
                {
                    std::lock_guard lock(stopMutex_);
                    stopped_ = true;
                }
                g_main_context_wakeup(context_);  // also wakes an iteration that has not begun yet
            });
            started.set_value(std::this_thread::get_id());
            while (!stop.stop_requested()) g_main_context_iteration(context_, TRUE);
            // Work handed over before the stop still runs: its callers wait for it.
            while (g_main_context_iteration(context_, FALSE)) {
            }
        });
        threadId_ = startedFuture.get();
    }

    void settleStatus() {
        std::lock_guard lock(statusMutex_);
        --pendingStatus_;
        statusSettled_.notify_all();
    }

    GDBusConnection* sessionBus() {
        if (session_ == nullptr) {
            Error error;
            session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
        }
        return session_;
    }

    // Probes the bus launcher with a short time-out first: libatspi itself waits far longer for a
    // bus that does not answer.
    bool busReachable(int timeoutMs) {
        if (std::getenv("AT_SPI_BUS_ADDRESS") != nullptr) return true;
        GDBusConnection* bus = sessionBus();
        if (bus == nullptr) return false;
        Error error;
        VariantRef reply(g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                     "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                     G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, error.out()));
        return !error.failed() && reply;
    }

    std::optional<bool> statusEnabled(int timeoutMs) {
        GDBusConnection* bus = sessionBus();
        if (bus == nullptr) return std::nullopt;
        Error error;
        VariantRef reply(g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus",
                                                     "org.freedesktop.DBus.Properties", "Get",
                                                     g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"),
                                                     G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs,
                                                     nullptr, error.out()));
        if (error.failed() || !reply) return std::nullopt;
        GVariant* boxed = nullptr;
        g_variant_get(reply.get(), "(v)", &boxed);
        VariantRef value(boxed);
        if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
        return g_variant_get_boolean(value.get()) != FALSE;
    }

    void initialize() {
        int status = 0;
        runWhileDefaultContextIsQuiet(
            [&status, this] {
                status = atspi_init();
                if (status == 0 || status == 1) atspi_set_main_context(context_);
            },
            [this] { return guiWaiting_.load() > 0; });
        if (status != 0 && status != 1) {
            log(kLogTag, "the accessibility bus could not be reached");
            return;
        }
        atspi_set_timeout(timeoutMs_, 0);
        AtspiEventListener* listener = atspi_event_listener_new(&Runtime::onFocusEvent, this, nullptr);
        Error error;
        atspi_event_listener_register(listener, "object:state-changed:focused", error.out());
        if (error.failed()) log(kLogTag, "focus events are not available; the focused element is searched instead");
        listener_.reset(listener);  // stays registered while it lives
        initialized_ = true;
    }

    // Keeps the element a focus event names; makes no D-Bus call (events may arrive while
    // another call waits for its answer).
    static void onFocusEvent(AtspiEvent* event, void* self) {
        auto& runtime = *static_cast<Runtime*>(self);
        if (event->source != nullptr) {
            if (event->detail1 != 0) {
                runtime.focused_ = addRef(event->source);
            } else if (runtime.focused_.get() == event->source) {
                runtime.focused_.reset();
            }
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    std::vector<Ref<AtspiAccessible>> activeWindows(bool skipOwnProcess) {
        std::vector<Ref<AtspiAccessible>> windows;
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        if (!desktop) return windows;
        const int applications = childCountOf(desktop.get());
        for (int a = 0; a < applications; ++a) {
            auto application = childOf(desktop.get(), a);
            if (!application || (skipOwnProcess && inThisProcess(application.get()))) continue;
            atspi_accessible_clear_cache(application.get());
            const int count = std::min(childCountOf(application.get()), kSearchMaxChildren);
            for (int w = 0; w < count; ++w) {
                auto window = childOf(application.get(), w);
                if (window && hasState(window.get(), ATSPI_STATE_ACTIVE)) windows.push_back(std::move(window));
            }
        }
        return windows;
    }

    // A bounded depth-first search below `root` for the element with keyboard focus.
    static Ref<AtspiAccessible> searchFocused(AtspiAccessible* root) {
        struct Node {
            Ref<AtspiAccessible> object;
            int depth;
        };
        std::vector<Node> stack;
        stack.push_back({addRef(root), 0});
        int visited = 0;
        while (!stack.empty() && visited < kSearchMaxNodes) {
            Node node = std::move(stack.back());
            stack.pop_back();
            ++visited;
            if (hasState(node.object.get(), ATSPI_STATE_FOCUSED)) return std::move(node.object);
            if (node.depth >= kSearchMaxDepth) continue;
            const int count = std::min(childCountOf(node.object.get()), kSearchMaxChildren);
            for (int index = count - 1; index >= 0; --index) {
                if (auto child = childOf(node.object.get(), index)) stack.push_back({std::move(child), node.depth + 1});
            }
        }
        return nullptr;
    }

    GMainContext* context_;
    std::thread::id threadId_;
    std::mutex stopMutex_;
    bool stopped_ = false;  // set when the application stops its workers
    std::atomic<bool> trusted_{false};
    std::atomic<int> guiWaiting_{0};
    std::mutex statusMutex_;
    std::condition_variable statusSettled_;
    int pendingStatus_ = 0;
    // The rest belongs to the runtime's thread.
    int timeoutMs_ = 500;
    bool initialized_ = false;
    GDBusConnection* session_ = nullptr;
    bool watching_ = false;
    std::optional<std::string> launcherOwner_;  // unique name of the bus launcher, "" while none
    Ref<AtspiEventListener> listener_;
    Ref<AtspiAccessible> focused_;
};

namespace {

// One element of another application. Holds its libatspi object, which only the runtime's thread
// touches (and releases).
class Element final : public AccessibleElement {
public:
    Element(Runtime& runtime, Ref<AtspiAccessible> object) : runtime_(runtime), object_(object.release()) {}
    ~Element() override {
        AtspiAccessible* object = object_;
        runtime_.post([object] { g_object_unref(object); });
    }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    bool isPasswordField() override {
        return runtime_.call([this] { return isPassword(); });
    }

    std::optional<std::string> value() override {
        return runtime_.call([this]() -> std::optional<std::string> {
            auto state = readableText();
            if (!state) return std::nullopt;
            return std::move(state->text);
        });
    }

    std::optional<AccessibleTextRange> selectedRange() override {
        return runtime_.call([this]() -> std::optional<AccessibleTextRange> {
            Ref<AtspiText> textObject(atspi_accessible_get_text_iface(object_));
            if (!textObject) return std::nullopt;
            auto state = readText(object_, textObject.get());
            auto offsets = state ? selectionOffsets(textObject.get()) : std::nullopt;
            if (!offsets) return std::nullopt;
            return toUtf16Range(*state, *offsets);
        });
    }

    std::optional<std::string> selectedText() override {
        return runtime_.call([this]() -> std::optional<std::string> {
            if (isPassword()) return std::nullopt;
            Ref<AtspiText> textObject(atspi_accessible_get_text_iface(object_));
            if (!textObject) return std::nullopt;
            auto state = readText(object_, textObject.get());
            auto offsets = state ? selectionOffsets(textObject.get()) : std::nullopt;
            if (!offsets) return std::nullopt;
            const AccessibleTextRange range = toUtf16Range(*state, *offsets);
            return text::substringUtf16(
                state->text, {static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length)});
        });
    }

    std::optional<QRectF> boundsForRange(AccessibleTextRange range) override {
        if (range.isNotFound() || range.location < 0) return std::nullopt;
        return runtime_.call([this, range] { return rangeBounds(range); });
    }

    std::optional<QRectF> frame() override {
        return runtime_.call([this]() -> std::optional<QRectF> {
            Ref<AtspiComponent> component(atspi_accessible_get_component_iface(object_));
            if (!component) return std::nullopt;
            Error error;
            auto rect = rectOf(atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()));
            if (error.failed() || !rect || rect->isEmpty()) return std::nullopt;
            return rect;
        });
    }

    bool setSelectedText(std::string_view newText) override {
        return runtime_.call([this, inserted = std::string(newText)] { return replaceSelection(inserted); });
    }

    int childCount() override {
        return runtime_.call([this] { return childCountOf(object_); });
    }

    std::shared_ptr<AccessibleElement> childAt(int index) override {
        if (index < 0) return nullptr;
        return runtime_.call([this, index]() -> std::shared_ptr<AccessibleElement> {
            auto child = childOf(object_, index);
            if (!child) return nullptr;
            return std::make_shared<Element>(runtime_, std::move(child));
        });
    }

private:
    bool isPassword() { return roleOf(object_) == ATSPI_ROLE_PASSWORD_TEXT; }

    // The whole text, unless this is a password field.
    std::optional<TextState> readableText() {
        if (isPassword()) return std::nullopt;
        Ref<AtspiText> textObject(atspi_accessible_get_text_iface(object_));
        if (!textObject) return std::nullopt;
        return readText(object_, textObject.get());
    }

    std::optional<QRectF> rangeBounds(AccessibleTextRange range) {
        Ref<AtspiText> textObject(atspi_accessible_get_text_iface(object_));
        if (!textObject) return std::nullopt;
        auto state = readText(object_, textObject.get());
        if (!state) return std::nullopt;
        const OffsetUnit unit = state->convention.unit;
        const auto start = static_cast<gint>(fromUtf16(state->text, range.location, unit));
        const auto end = static_cast<gint>(fromUtf16(state->text, range.location + std::max<std::int64_t>(0, range.length), unit));
        Error error;
        if (end > start) {
            auto rect = rectOf(atspi_text_get_range_extents(textObject.get(), start, end, ATSPI_COORD_TYPE_SCREEN,
                                                            error.out()));
            if (!error.failed() && rect && (rect->width() > 0 || rect->height() > 0)) return rect;
        }
        // A caret: the left edge of the character after it, or the right edge of the last one.
        const bool atEnd = start >= state->count;
        if (atEnd && state->count == 0) return std::nullopt;
        const gint character = atEnd ? static_cast<gint>(state->count - 1) : start;
        auto rect = rectOf(
            atspi_text_get_character_extents(textObject.get(), character, ATSPI_COORD_TYPE_SCREEN, error.out()));
        if (error.failed() || !rect || rect->height() <= 0) return std::nullopt;
        const qreal x = atEnd ? rect->right() : rect->left();
        return QRectF(x, rect->top(), 0, rect->height());
    }

    // Deletes the selection and inserts `inserted` at its start through the editable-text
    // interface, leaves the caret after it and reads the text back to see it arrived.
    bool replaceSelection(const std::string& inserted) {
        if (isPassword()) return false;  // never read back; callers paste instead
        Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object_));
        Ref<AtspiText> textObject(atspi_accessible_get_text_iface(object_));
        if (!editable || !textObject) return false;
        auto before = readText(object_, textObject.get());
        auto offsets = before ? selectionOffsets(textObject.get()) : std::nullopt;
        if (!offsets) return false;
        const AccessibleTextRange range = toUtf16Range(*before, *offsets);
        Error error;
        if (offsets->second > offsets->first) {
            atspi_editable_text_delete_text(editable.get(), offsets->first, offsets->second, error.out());
            if (error.failed()) return false;
        }
        const auto length = static_cast<gint>(insertLength(inserted, before->convention.insertLength));
        atspi_editable_text_insert_text(editable.get(), offsets->first, inserted.c_str(), length, error.out());
        if (error.failed()) return false;

        auto after = readText(object_, textObject.get());
        if (!after) return false;
        const std::size_t startByte = text::byteOffset(after->text, static_cast<std::size_t>(range.location));
        if (after->text.compare(startByte, inserted.size(), inserted) != 0) return false;
        const std::int64_t caret = range.location + static_cast<std::int64_t>(text::utf16Length(inserted));
        atspi_text_set_caret_offset(textObject.get(),
                                    static_cast<gint>(fromUtf16(after->text, caret, after->convention.unit)),
                                    error.out());
        return true;
    }

    Runtime& runtime_;
    AtspiAccessible* object_;
};

}  // namespace

}  // namespace atspi

AtspiAccessibility::AtspiAccessibility(Options options) : runtime_(atspi::Runtime::instance()) {
    runtime_.setCallTimeout(options.callTimeout);
    // The first read (which also connects libatspi) runs on the runtime's thread while the
    // caller goes on; isTrusted() waits for it.
    runtime_.postStatus([&runtime = runtime_] { runtime.readStatus(); });
}

AtspiAccessibility::AtspiAccessibility() : AtspiAccessibility(Options{}) {}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isTrusted() { return runtime_.trusted(); }

bool AtspiAccessibility::refreshTrust() {
    return runtime_.call([this] { return runtime_.readStatus(); });
}

bool AtspiAccessibility::requestTrust() {
    return runtime_.call([this] { return runtime_.enable(); });
}

void AtspiAccessibility::requestTrustInBackground(std::function<void(bool trusted)> done) {
    runtime_.postStatus([&runtime = runtime_, done = std::move(done)] {
        const bool trusted = runtime.enable();
        if (done) done(trusted);
    });
}

std::shared_ptr<AccessibleElement> AtspiAccessibility::focusedElement() {
    return runtime_.call([this, skipOwnProcess = atspi::onGuiThread()]() -> std::shared_ptr<AccessibleElement> {
        auto focused = runtime_.focusedObject(skipOwnProcess);
        if (!focused) return nullptr;
        return std::make_shared<atspi::Element>(runtime_, std::move(focused));
    });
}

void AtspiAccessibility::readFocusedText(FocusedTextCallback done) {
    // The runtime lives as long as the process, so the job may outlive this object.
    runtime_.post([&runtime = runtime_, skipOwnProcess = atspi::onGuiThread(), done = std::move(done)] {
        done(runtime.focusedText(skipOwnProcess));
    });
}

std::shared_ptr<AccessibleElement> AtspiAccessibility::focusedWindow() {
    return runtime_.call([this, skipOwnProcess = atspi::onGuiThread()]() -> std::shared_ptr<AccessibleElement> {
        if (!runtime_.initialized()) return nullptr;
        atspi::Ref<AtspiAccessible> window;
        if (auto focused = runtime_.focusedObject(skipOwnProcess)) window = atspi::Runtime::windowOf(focused.get());
        if (!window) window = runtime_.activeWindow(skipOwnProcess);
        if (!window) return nullptr;
        return std::make_shared<atspi::Element>(runtime_, std::move(window));
    });
}

}  // namespace corvanta
