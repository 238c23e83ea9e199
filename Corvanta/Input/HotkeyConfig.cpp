#include "Input/HotkeyConfig.h"

namespace corvanta {

Json toJSON(const HotkeyConfig& hotkey) {
    return Json{{"keyCode", hotkey.keyCode}, {"modifiersRaw", hotkey.modifiers}};
}

std::optional<HotkeyConfig> hotkeyConfigFromJSON(const Json& value) {
    const std::optional<std::uint16_t> keyCode = getInt<std::uint16_t>(value, "keyCode");
    const std::optional<std::uint64_t> modifiers = getInt<std::uint64_t>(value, "modifiersRaw");
    if (!keyCode || !modifiers) return std::nullopt;
    return HotkeyConfig{*keyCode, *modifiers};
}

}  // namespace corvanta
