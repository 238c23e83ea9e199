#pragma once

#include <cstdint>

namespace corvanta {

// Keys are named by the virtual key codes that hotkeys are stored with (position-based codes of
// the US layout: 0 is A, 9 is V, 36 is Return, ...). The Linux backends translate them through
// one table; only the codes the program itself sends or tests for are named here.
using KeyCode = std::uint16_t;

namespace keys {
inline constexpr KeyCode a = 0;
inline constexpr KeyCode c = 8;
inline constexpr KeyCode v = 9;
inline constexpr KeyCode returnKey = 36;
inline constexpr KeyCode tab = 48;
inline constexpr KeyCode backspace = 51;  // "Delete" on the stored layout
inline constexpr KeyCode escape = 53;
}  // namespace keys

// The modifiers as a Linux keyboard has them. Synthesized presses and grabs use these.
enum class Modifier : std::uint8_t {
    shift = 1 << 0,
    ctrl = 1 << 1,
    alt = 1 << 2,
    super = 1 << 3,
};

class Modifiers {
public:
    constexpr Modifiers() = default;
    constexpr Modifiers(Modifier m) : bits_(static_cast<std::uint8_t>(m)) {}  // NOLINT: implicit by design

    constexpr bool has(Modifier m) const { return (bits_ & static_cast<std::uint8_t>(m)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr std::uint8_t bits() const { return bits_; }

    friend constexpr Modifiers operator|(Modifiers a, Modifiers b) { return fromBits(a.bits_ | b.bits_); }
    friend constexpr bool operator==(Modifiers, Modifiers) = default;

private:
    static constexpr Modifiers fromBits(unsigned bits) {
        Modifiers m;
        m.bits_ = static_cast<std::uint8_t>(bits);
        return m;
    }
    std::uint8_t bits_ = 0;
};

constexpr Modifiers operator|(Modifier a, Modifier b) { return Modifiers(a) | Modifiers(b); }

// The one modifier map between the bits hotkeys are stored with (hotkey_modifier in
// Platform/HotkeyConfig.h, the values settings files keep) and Linux modifiers: Command <-> Ctrl,
// Option <-> Alt, Control <-> Super, Shift <-> Shift. Function has no Linux counterpart and is
// dropped; other stored bits (Caps Lock, ...) are ignored.
Modifiers modifiersFromStored(std::uint64_t storedFlags);
std::uint64_t storedFromModifiers(Modifiers modifiers);

// One key pressed with modifiers held.
struct KeyChord {
    KeyCode key = 0;
    Modifiers modifiers;

    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// Editing commands sent to the focused application as keyboard shortcuts.
enum class EditShortcut { copy, paste, selectAll };

// The usual chord of an editing command: the stored layout's Command-C / Command-V / Command-A
// through the modifier map, i.e. Ctrl+C, Ctrl+V, Ctrl+A. Applications with other conventions
// (terminals) are the key synthesizer's business.
KeyChord standardChord(EditShortcut shortcut);

}  // namespace corvanta
