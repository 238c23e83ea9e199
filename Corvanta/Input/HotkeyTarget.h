#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace corvanta {

// The global hotkey the dashboard points the user at; pages draw the row of that hotkey highlighted.
enum class HotkeyTarget {
    openDashboard,
    textInput,
    textSelectionToggle,
    voiceInput,
    voiceDictation,
    autoReply,
    immersive,
    immersiveScreenshot,
    cancel,
    toggleAllHotkeys,
};

inline constexpr std::array<HotkeyTarget, 10> kAllHotkeyTargets = {
    HotkeyTarget::openDashboard,   HotkeyTarget::textInput,      HotkeyTarget::textSelectionToggle,
    HotkeyTarget::voiceInput,      HotkeyTarget::voiceDictation, HotkeyTarget::autoReply,
    HotkeyTarget::immersive,       HotkeyTarget::immersiveScreenshot,
    HotkeyTarget::cancel,          HotkeyTarget::toggleAllHotkeys};

// "open_dashboard", "text_input", … (lower case with underscores).
std::string_view rawValue(HotkeyTarget target);
// Exact, case-sensitive match of a raw value; anything else gives nullopt.
std::optional<HotkeyTarget> hotkeyTargetFromRawValue(std::string_view raw);

// Whether the row of `row` is drawn highlighted when the dashboard points at `highlighted`.
inline bool isHighlightedRow(std::optional<HotkeyTarget> highlighted, HotkeyTarget row) {
    return highlighted == row;
}

}  // namespace corvanta
