#pragma once

#include <optional>

namespace corvanta {

// The keyboard input source the user is typing with (Linux: the IBus or fcitx engine over D-Bus,
// or the plain XKB layout when no input-method framework runs).
struct KeyboardInputSource {
    enum class Type {
        keyboardLayout,           // a plain layout: keys produce characters directly
        inputMethodWithoutModes,  // an input method (composes text from several keys)
        inputMethodModeEnabled,   // an input method with modes, one of them enabled
        inputMode,                // one mode of an input method
        other,                    // anything else the platform reports
    };

    Type type = Type::keyboardLayout;
    // Whether the source types ASCII directly; nullopt when the platform does not say.
    std::optional<bool> asciiCapable;

    friend bool operator==(const KeyboardInputSource&, const KeyboardInputSource&) = default;
};

// Tells which keyboard input source is current. Main loop only; the answer is quick.
class InputMethod {
public:
    virtual ~InputMethod() = default;

    // The current keyboard input source; nullopt when it cannot be determined.
    virtual std::optional<KeyboardInputSource> currentKeyboardInputSource() = 0;
};

}  // namespace corvanta
