#include "Input/HotkeyTarget.h"

namespace corvanta {

std::string_view rawValue(HotkeyTarget target) {
    switch (target) {
        case HotkeyTarget::openDashboard: return "open_dashboard";
        case HotkeyTarget::textInput: return "text_input";
        case HotkeyTarget::textSelectionToggle: return "text_selection_toggle";
        case HotkeyTarget::voiceInput: return "voice_input";
        case HotkeyTarget::voiceDictation: return "voice_dictation";
        case HotkeyTarget::autoReply: return "auto_reply";
        case HotkeyTarget::immersive: return "immersive";
        case HotkeyTarget::immersiveScreenshot: return "immersive_screenshot";
        case HotkeyTarget::cancel: return "cancel";
        case HotkeyTarget::toggleAllHotkeys: return "toggle_all_hotkeys";
    }
    return "cancel";
}

std::optional<HotkeyTarget> hotkeyTargetFromRawValue(std::string_view raw) {
    for (HotkeyTarget target : kAllHotkeyTargets)
        if (rawValue(target) == raw) return target;
    return std::nullopt;
}

}  // namespace corvanta
