#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Json.h"

namespace corvanta {

// Modifier bits of a hotkey, stored with the same values on every platform so settings files keep
// one format. On Linux, command is Ctrl, option is Alt, control is Super and shift is Shift; the
// function bit has no X11 equivalent.
namespace hotkey_modifier {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t function = 0x800000;
// The bits that matching and display look at; equality looks at all bits.
inline constexpr std::uint64_t relevantMask = function | command | option | control | shift;
}  // namespace hotkey_modifier

// One global hotkey: a virtual key code and the modifier bits that must be held. For the voice and
// dictation hotkeys a key code of 0 with modifiers means a chord of modifiers alone.
struct HotkeyConfig {
    std::uint16_t keyCode = 0;
    std::uint64_t modifiers = 0;  // raw modifier bits, see hotkey_modifier

    friend bool operator==(const HotkeyConfig&, const HotkeyConfig&) = default;

    // The chord as the dashboard shows it: the glyphs of the held modifiers in the order
    // fn ⌃ ⌥ ⇧ ⌘, then the key's name unless the key code is 0; "Not Set" when nothing is left.
    // Bits outside hotkey_modifier::relevantMask show nothing.
    std::string displayString() const;

    // Display name of a key of the stored (US layout) key codes; codes without a name give
    // "Key" followed by the decimal code, e.g. "Key55".
    static std::string keyName(std::uint16_t keyCode);
};

// {"keyCode": 50, "modifiersRaw": 0}
Json toJSON(const HotkeyConfig& hotkey);

// Both members are required: a missing member, a key code outside 0…65535 or a modifier value that
// is not an unsigned integer gives nullopt, and the enclosing record applies its own default.
std::optional<HotkeyConfig> hotkeyConfigFromJSON(const Json& value);

}  // namespace corvanta
