#pragma once

#include <cstdint>
#include <optional>

#include "Platform/Keys.h"

namespace corvanta {

// The keyboard as the hotkey recorder reads it: which stored key a native scan code (the X key
// code a key event carries) is, which hotkey modifier it is, and which modifiers are physically
// held right now. Key events of the toolkit name keys by the character they type on the current
// layout; hotkeys are stored by key position, so the recorder goes through this instead.
//
// Main loop only.
class KeyboardState {
public:
    virtual ~KeyboardState() = default;

    // Reads the current keyboard layout afresh (called when a recording starts). Returns false
    // when the keyboard cannot be read; the queries below then answer "nothing".
    virtual bool reload() = 0;

    // The stored key code of a scan code; nullopt for keys without one (media keys, ...).
    virtual std::optional<KeyCode> storedKey(std::uint32_t scanCode) const = 0;
    // Which hotkey modifier a key is (Shift, Ctrl, Alt, Super, left or right); nullopt for others.
    virtual std::optional<Modifier> modifierOfKey(std::uint32_t scanCode) const = 0;
    // Any modifier or lock key (also Caps Lock, NumLock and AltGr): it types nothing.
    virtual bool isModifierKey(std::uint32_t scanCode) const = 0;

    // The hotkey modifiers whose keys are physically down now, as stored hotkey bits
    // (hotkey_modifier in Platform/HotkeyConfig.h). Locks and AltGr are never reported.
    virtual std::uint64_t heldModifiers() = 0;
};

}  // namespace corvanta
