#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Keys.h"
#include "Platform/Linux/X11Connection.h"

namespace corvanta::x11 {

// The physical key a stored key code names, by its XKB key name ("TLDE" is the key left of 1,
// "AC01" the key of A on a US layout). The modifier keys follow the modifier map: the stored
// Command keys are the Ctrl keys, Option the Alt keys, Control the Super keys. nullopt for codes
// without a counterpart (fn, media keys).
std::optional<std::string_view> xkbKeyName(KeyCode storedKey);
// The stored key code of an XKB key name; nullopt for keys without one.
std::optional<KeyCode> storedKeyForXkbName(std::string_view xkbName);

// An X key code with the lock-independent modifier state it is pressed with.
using XKeyCode = unsigned int;

// The keyboard as the X server has it now: which X key code is which stored key, which modifier
// bits Alt, Super, NumLock and ScrollLock sit on, and the keysyms of every key. Built on the
// thread that owns the connection; copies are plain data apart from the shared XKB description.
class Keymap {
public:
    // Reads the XKB key names and the modifier mapping. nullopt without XKB.
    static std::optional<Keymap> load(Connection& connection);

    std::optional<XKeyCode> keycodeFor(KeyCode storedKey) const;
    std::optional<KeyCode> storedKeyFor(XKeyCode keycode) const;

    // Core modifier bits of the four hotkey modifiers and of the two locks found at run time.
    unsigned int altMask() const { return altMask_; }
    unsigned int superMask() const { return superMask_; }
    unsigned int numLockMask() const { return numLockMask_; }
    unsigned int scrollLockMask() const { return scrollLockMask_; }
    // Every combination of Caps Lock, NumLock and ScrollLock (the "don't care" bits of a grab).
    std::vector<unsigned int> lockCombinations() const;

    Modifiers modifiersFromState(unsigned int coreState) const;
    unsigned int stateFromModifiers(Modifiers modifiers) const;
    // Which hotkey modifier a key is (Shift_L, Control_R, ...); nullopt for other keys.
    std::optional<Modifier> modifierOfKey(XKeyCode keycode) const;
    // Any modifier or lock key (also Caps Lock, NumLock, AltGr): it changes the state, it types
    // nothing.
    bool isModifierKey(XKeyCode keycode) const { return keycode < modifierKeys_.size() && modifierKeys_[keycode]; }

    // The key and group whose unshifted level produces `keysym`; the current group is preferred.
    struct KeyInGroup {
        XKeyCode keycode = 0;
        int group = 0;
    };
    std::optional<KeyInGroup> findKeysym(unsigned long keysym, int currentGroup) const;
    // The text a key produces with the given core state and group; empty for keys without text.
    std::string characters(XKeyCode keycode, unsigned int coreState, int group) const;

    // The parts that decide grabs: equal keymaps need no re-grab.
    bool sameGrabsAs(const Keymap& other) const;

private:
    struct Description;

    std::array<std::optional<KeyCode>, 256> storedByKeycode_{};
    std::array<std::optional<Modifier>, 256> modifierByKeycode_{};
    std::array<bool, 256> modifierKeys_{};
    unsigned int altMask_ = 0;
    unsigned int superMask_ = 0;
    unsigned int numLockMask_ = 0;
    unsigned int scrollLockMask_ = 0;
    std::shared_ptr<Description> description_;
};

}  // namespace corvanta::x11
