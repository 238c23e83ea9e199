#pragma once

#include <cstdint>
#include <optional>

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
};

// {"keyCode": 50, "modifiersRaw": 0}
Json toJSON(const HotkeyConfig& hotkey);

// Both members are required: a missing member, a key code outside 0…65535 or a modifier value that
// is not an unsigned integer gives nullopt, and the enclosing record applies its own default.
std::optional<HotkeyConfig> hotkeyConfigFromJSON(const Json& value);

}  // namespace corvanta
