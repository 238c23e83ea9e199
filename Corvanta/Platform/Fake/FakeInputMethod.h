#pragma once

#include "Platform/InputMethod.h"

namespace corvanta {

// The current keyboard input source as a test sets it (a plain ASCII layout at first).
class FakeInputMethod : public InputMethod {
public:
    std::optional<KeyboardInputSource> currentKeyboardInputSource() override { return source; }

    std::optional<KeyboardInputSource> source =
        KeyboardInputSource{KeyboardInputSource::Type::keyboardLayout, true};
};

}  // namespace corvanta
