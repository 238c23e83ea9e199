#include "Platform/Keys.h"

#include <array>
#include <utility>

#include "Platform/HotkeyConfig.h"

namespace corvanta {

namespace {

constexpr std::array<std::pair<std::uint64_t, Modifier>, 4> kModifierMap{{
    {hotkey_modifier::command, Modifier::ctrl},
    {hotkey_modifier::option, Modifier::alt},
    {hotkey_modifier::control, Modifier::super},
    {hotkey_modifier::shift, Modifier::shift},
}};

}  // namespace

Modifiers modifiersFromStored(std::uint64_t storedFlags) {
    Modifiers result;
    for (const auto& [stored, modifier] : kModifierMap) {
        if ((storedFlags & stored) != 0) result = result | modifier;
    }
    return result;
}

std::uint64_t storedFromModifiers(Modifiers modifiers) {
    std::uint64_t result = 0;
    for (const auto& [stored, modifier] : kModifierMap) {
        if (modifiers.has(modifier)) result |= stored;
    }
    return result;
}

KeyChord standardChord(EditShortcut shortcut) {
    const Modifiers command = modifiersFromStored(hotkey_modifier::command);
    switch (shortcut) {
        case EditShortcut::copy: return {keys::c, command};
        case EditShortcut::paste: return {keys::v, command};
        case EditShortcut::selectAll: return {keys::a, command};
    }
    return {keys::v, command};
}

}  // namespace corvanta
