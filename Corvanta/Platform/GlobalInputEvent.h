#pragma once

#include <cstdint>
#include <string>

#include "Platform/Keys.h"

namespace corvanta {

// One event of the session-wide keyboard and mouse stream, as the platform's global event source
// delivers it: the key in stored key codes (Platform/Keys.h) and the held modifiers as stored
// hotkey bits (hotkey_modifier in Platform/HotkeyConfig.h).
struct GlobalInputEvent {
    enum class Type { keyDown, keyUp, flagsChanged, leftMouseUp };

    Type type = Type::keyDown;
    KeyCode keyCode = 0;
    std::uint64_t modifiers = 0;
    std::string characters;  // UTF-8 text the key produces (key-down only; may be empty)
};

}  // namespace corvanta
