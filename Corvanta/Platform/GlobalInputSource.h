#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "Platform/GlobalInputEvent.h"
#include "Platform/HotkeyConfig.h"

namespace corvanta {

// The global event source cannot run in this session (no X11 display, a missing X extension, ...).
// Its message is shown to the user as it is.
class GlobalInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key code of a key-down or key-up whose key has no stored key code (media keys, keys of
// other keyboards): it matches no hotkey; its characters still count.
inline constexpr KeyCode kNoStoredKeyCode = 0xFFFF;

// A mouse button going down or up anywhere on the desktop.
struct GlobalMouseEvent {
    enum class Button { left, middle, right, other };

    Button button = Button::left;
    bool pressed = false;
    QPoint position;              // screen coordinates, origin at the top left of the desktop
    std::uint64_t modifiers = 0;  // held modifiers as stored hotkey bits

    friend bool operator==(const GlobalMouseEvent&, const GlobalMouseEvent&) = default;
};

// Where the pointer is and which buttons are down.
struct PointerState {
    QPoint position;
    bool leftButton = false;
    bool middleButton = false;
    bool rightButton = false;

    friend bool operator==(const PointerState&, const PointerState&) = default;
};

// The session-wide keyboard and mouse stream (Linux: X11 key grabs to swallow, XInput2 raw events
// or XRecord to observe).
//
// Every key-down, key-up, modifier change and left-mouse-up reaches the key handler on the main
// loop, in the order the user made them. The handler's answer decides whether a key-down is
// swallowed, i.e. kept from the focused application — but only for presses of the swallowable
// chords: those are held back until the handler has answered (and delivered when it says no, or
// when it does not answer in time). Any other event has already reached its application; the
// answer is ignored. Modifier-only chords are never swallowed (grabbing them would break every
// shortcut that uses those modifiers); they are seen as modifier changes.
//
// Main loop only.
class GlobalInputSource {
public:
    using KeyHandler = std::function<bool(const GlobalInputEvent&)>;
    using MouseHandler = std::function<void(const GlobalMouseEvent&)>;

    virtual ~GlobalInputSource() = default;

    // Starts delivering events. Throws GlobalInputError when the session offers no global input;
    // starting a running source restarts it with the new handlers.
    virtual void start(KeyHandler keyHandler, MouseHandler mouseHandler = {}) = 0;
    // Stops delivering; no handler runs after this returns. Safe when not running.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // Replaces the chords whose presses may be swallowed (key code and stored modifier bits; the
    // key code 0 is the A key here). Can be called before start() and at any time after; a
    // keyboard-layout change re-resolves them on its own.
    virtual void setSwallowableChords(std::vector<HotkeyConfig> chords) = 0;

    virtual PointerState pointerState() = 0;
};

}  // namespace corvanta
