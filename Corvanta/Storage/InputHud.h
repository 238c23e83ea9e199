#pragma once

#include <array>
#include <optional>
#include <string_view>

// The input HUD's configurable status texts and the kinds of its status symbol.
namespace corvanta {

// The ten status texts the user may override; each has a custom-text field in AppSettings
// (ready: inputHudTextReady, typing: inputHudTextTyping, …).
enum class InputHudTextKey { ready, typing, listening, capturing, thinking, autoReply, done, error, refining, preview };

inline constexpr std::array<InputHudTextKey, 10> kAllInputHudTextKeys = {
    InputHudTextKey::ready,    InputHudTextKey::typing,    InputHudTextKey::listening, InputHudTextKey::capturing,
    InputHudTextKey::thinking, InputHudTextKey::autoReply, InputHudTextKey::done,      InputHudTextKey::error,
    InputHudTextKey::refining, InputHudTextKey::preview};

// The built-in status text: "Ready", "Typing...", … in English, else the Simplified Chinese text.
std::string_view defaultText(InputHudTextKey key, bool isEnglish);

// Where the HUD's status symbol comes from; stored in inputHudSymbolMode as "system", "text" or
// "image".
enum class InputHudSymbolMode { system, text, image };

inline constexpr std::array<InputHudSymbolMode, 3> kAllInputHudSymbolModes = {
    InputHudSymbolMode::system, InputHudSymbolMode::text, InputHudSymbolMode::image};

std::string_view rawValue(InputHudSymbolMode mode);
std::optional<InputHudSymbolMode> inputHudSymbolModeFromRawValue(std::string_view raw);

}  // namespace corvanta
