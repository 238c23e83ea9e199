#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "Platform/KeyboardState.h"

namespace corvanta {

// A keyboard the test describes: scan codes with their stored keys and modifiers, and the
// modifiers it reports as physically held. Main loop only.
class FakeKeyboardState final : public KeyboardState {
public:
    // A small US-like layout with X key codes: letters, digits, Escape, Return, the modifiers on
    // both sides, Caps Lock, NumLock, AltGr and a media key without a stored code.
    static FakeKeyboardState usLayout();

    bool reload() override {
        ++reloads;
        return true;
    }
    std::optional<KeyCode> storedKey(std::uint32_t scanCode) const override {
        const auto found = stored.find(scanCode);
        return found == stored.end() ? std::nullopt : std::optional<KeyCode>(found->second);
    }
    std::optional<Modifier> modifierOfKey(std::uint32_t scanCode) const override {
        const auto found = modifierKeys.find(scanCode);
        return found == modifierKeys.end() ? std::nullopt : found->second;
    }
    bool isModifierKey(std::uint32_t scanCode) const override { return modifierKeys.contains(scanCode); }
    std::uint64_t heldModifiers() override { return held; }

    std::map<std::uint32_t, KeyCode> stored;
    // Every modifier or lock key; nullopt for those that are no hotkey modifier (locks, AltGr).
    std::map<std::uint32_t, std::optional<Modifier>> modifierKeys;
    std::uint64_t held = 0;
    int reloads = 0;
};

// X key codes of the standard evdev keymap, as FakeKeyboardState::usLayout() has them.
namespace fake_scan {
inline constexpr std::uint32_t escape = 9;
inline constexpr std::uint32_t digit1 = 10;
inline constexpr std::uint32_t q = 24;
inline constexpr std::uint32_t w = 25;
inline constexpr std::uint32_t t = 28;
inline constexpr std::uint32_t returnKey = 36;
inline constexpr std::uint32_t controlLeft = 37;
inline constexpr std::uint32_t a = 38;
inline constexpr std::uint32_t s = 39;
inline constexpr std::uint32_t k = 45;
inline constexpr std::uint32_t l = 46;
inline constexpr std::uint32_t grave = 49;
inline constexpr std::uint32_t shiftLeft = 50;
inline constexpr std::uint32_t altLeft = 64;
inline constexpr std::uint32_t space = 65;
inline constexpr std::uint32_t capsLock = 66;
inline constexpr std::uint32_t numLock = 77;
inline constexpr std::uint32_t keypadEnter = 104;
inline constexpr std::uint32_t altGr = 108;
inline constexpr std::uint32_t controlRight = 105;
inline constexpr std::uint32_t superLeft = 133;
inline constexpr std::uint32_t volumeUp = 123;
}  // namespace fake_scan

inline FakeKeyboardState FakeKeyboardState::usLayout() {
    namespace s = fake_scan;
    FakeKeyboardState keyboard;
    keyboard.stored = {{s::escape, 53}, {s::digit1, 18}, {s::q, 12},         {s::w, 13}, {s::t, 17},
                       {s::returnKey, 36}, {s::a, 0},   {s::s, 1},          {s::k, 40}, {s::l, 37},
                       {s::grave, 50},     {s::space, 49},
                       {s::keypadEnter, 76}};
    keyboard.modifierKeys = {{s::controlLeft, Modifier::ctrl}, {s::controlRight, Modifier::ctrl},
                             {s::shiftLeft, Modifier::shift},  {s::altLeft, Modifier::alt},
                             {s::superLeft, Modifier::super},  {s::capsLock, std::nullopt},
                             {s::numLock, std::nullopt},       {s::altGr, std::nullopt}};
    return keyboard;
}

}  // namespace corvanta
