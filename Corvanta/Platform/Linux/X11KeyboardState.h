#pragma once

#include <memory>
#include <optional>

#include "Platform/KeyboardState.h"
#include "Platform/Linux/X11Connection.h"
#include "Platform/Linux/X11Keymap.h"

namespace corvanta {

// The keyboard of the X11 display: scan codes are X key codes, resolved through the XKB key names
// of the keymap read at the last reload(); held modifiers come from XQueryKeymap, each down key
// judged by its keysym (so Caps Lock, NumLock and AltGr count as nothing). Opens its own
// connection on the first reload; without a display every query answers "nothing".
//
// Main loop only.
class X11KeyboardState final : public KeyboardState {
public:
    X11KeyboardState();
    ~X11KeyboardState() override;
    X11KeyboardState(const X11KeyboardState&) = delete;
    X11KeyboardState& operator=(const X11KeyboardState&) = delete;

    bool reload() override;
    std::optional<KeyCode> storedKey(std::uint32_t scanCode) const override;
    std::optional<Modifier> modifierOfKey(std::uint32_t scanCode) const override;
    bool isModifierKey(std::uint32_t scanCode) const override;
    std::uint64_t heldModifiers() override;

private:
    std::unique_ptr<x11::Connection> connection_;
    std::optional<x11::Keymap> keymap_;
};

}  // namespace corvanta
