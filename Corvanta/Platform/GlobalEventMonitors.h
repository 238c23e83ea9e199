#pragma once

#include <QPoint>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/MainLoop.h"
#include "Platform/GlobalInputEvent.h"
#include "Platform/GlobalInputSource.h"

namespace corvanta {

class InjectedKeys;

// One event handed to the observers of the session's input.
struct MonitoredEvent {
    enum class Type { leftMouseDown, leftMouseUp, keyDown, keyUp };

    Type type = Type::keyUp;
    QPoint position;      // mouse events: where the button changed, device pixels
    int clickCount = 0;   // mouse events: 1 for a single click, 2 for a double click, ...
    KeyCode keyCode = 0;  // key events: the stored key code
    std::uint64_t modifiers = 0;  // held modifiers as stored hotkey bits
    std::string characters;       // key-down: the text the key types (may be empty)
};

// Event masks for GlobalEventMonitors::add(): the bit of each type.
namespace monitored_event {
inline constexpr std::uint64_t leftMouseDown = 1u << 1;
inline constexpr std::uint64_t leftMouseUp = 1u << 2;
inline constexpr std::uint64_t keyDown = 1u << 10;
inline constexpr std::uint64_t keyUp = 1u << 11;
}  // namespace monitored_event

// When a press continues the previous one's click count.
struct DoubleClickSettings {
    std::chrono::milliseconds doubleClickInterval{400};
    int doubleClickDistance = 5;  // device pixels along either axis
};

// The one place where the program observes the session's mouse and keys without swallowing them.
// The hotkey listener feeds it every left-button change and every key press and release it sees;
// observers register for the event types they want and receive them on the main loop.
//
// It counts clicks (X11 reports none): a press within the double-click interval and distance of
// the previous press continues its count. It drops pointer events that fall inside one of this
// program's own visible windows (those clicks belong to our panels, not to a selection elsewhere)
// and keys that this program synthesized itself.
//
// Main loop only. Handlers may add or remove observers while they run.
class GlobalEventMonitors {
public:
    using Handler = std::function<void(const MonitoredEvent&)>;
    using Token = std::uint64_t;
    using OwnWindowTest = std::function<bool(QPoint devicePosition)>;

    using ClickSettings = DoubleClickSettings;

    explicit GlobalEventMonitors(MainLoop& loop, ClickSettings clicks = ClickSettings());

    // Registers `handler` for the event types in `mask`; nullopt (nothing registered) for an empty
    // mask or handler.
    std::optional<Token> add(std::uint64_t mask, Handler handler);
    // Unregisters; unknown tokens are ignored.
    void remove(Token token);
    std::size_t observerCount() const { return observers_.size(); }

    void setClickSettings(ClickSettings clicks) { clicks_ = clicks; }
    // Answers whether a device-pixel point lies inside one of our own visible windows.
    void setOwnWindowTest(OwnWindowTest test) { ownWindow_ = std::move(test); }
    // Keys arriving while this marker covers them are our own injections.
    void setInjectedKeys(std::shared_ptr<const InjectedKeys> marker) { injected_ = std::move(marker); }

    // Feeds from the global input source: button changes with positions, and key events.
    void mouseEvent(const GlobalMouseEvent& event);
    void keyEvent(const GlobalInputEvent& event);

private:
    void dispatch(std::uint64_t bit, const MonitoredEvent& event);

    struct Observer {
        std::uint64_t mask = 0;
        std::shared_ptr<Handler> handler;
    };

    MainLoop& loop_;
    ClickSettings clicks_;
    OwnWindowTest ownWindow_;
    std::shared_ptr<const InjectedKeys> injected_;
    std::map<Token, Observer> observers_;
    Token nextToken_ = 1;

    // The previous press, for counting clicks.
    std::optional<std::chrono::milliseconds> lastPressAt_;
    QPoint lastPressPosition_;
    int clickCount_ = 0;
    bool pressInOwnWindow_ = false;
    bool pressed_ = false;
};

}  // namespace corvanta
