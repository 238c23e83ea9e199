#include "Platform/Linux/X11KeyboardState.h"

#include <X11/Xlib.h>

namespace corvanta {

X11KeyboardState::X11KeyboardState() = default;
X11KeyboardState::~X11KeyboardState() = default;

bool X11KeyboardState::reload() {
    if (!connection_ || connection_->lost()) connection_ = x11::Connection::open();
    if (!connection_) {
        keymap_.reset();
        return false;
    }
    keymap_ = x11::Keymap::load(*connection_);
    return keymap_.has_value();
}

std::optional<KeyCode> X11KeyboardState::storedKey(std::uint32_t scanCode) const {
    if (!keymap_) return std::nullopt;
    return keymap_->storedKeyFor(scanCode);
}

std::optional<Modifier> X11KeyboardState::modifierOfKey(std::uint32_t scanCode) const {
    if (!keymap_) return std::nullopt;
    return keymap_->modifierOfKey(scanCode);
}

bool X11KeyboardState::isModifierKey(std::uint32_t scanCode) const {
    return keymap_ && keymap_->isModifierKey(scanCode);
}

std::uint64_t X11KeyboardState::heldModifiers() {
    if (!connection_ || connection_->lost() || !keymap_) return 0;
    char keys[32] = {};
    XQueryKeymap(connection_->display(), keys);
    Modifiers held;
    for (unsigned int keycode = 8; keycode < 256; ++keycode) {
        if ((keys[keycode / 8] & (1 << (keycode % 8))) == 0) continue;
        if (const auto modifier = keymap_->modifierOfKey(keycode)) held = held | *modifier;
    }
    return storedFromModifiers(held);
}

}  // namespace corvanta
