#include "Input/HotkeySettings.h"

#include "Input/HotkeyManager.h"
#include "Storage/AppSettings.h"

namespace corvanta {

void applyHotkeySettings(HotkeyManager& h, const AppSettings& s) {
    h.toggleHotkey = s.toggleHotkey;
    h.toggleHotkeyEnabled = s.toggleHotkeyEnabled;
    h.textSelectionHotkey = s.textSelectionHotkey;
    h.textSelectionHotkeyEnabled = s.textSelectionHotkeyEnabled;
    h.voiceHotkey = s.voiceHotkey;
    h.voiceHotkeyEnabled = s.voiceHotkeyEnabled;
    h.voiceDictationHotkey = s.voiceDictationHotkey;
    h.voiceDictationHotkeyEnabled = s.voiceDictationHotkeyEnabled;
    h.voiceDictationFnLongPressEnabled = s.voiceDictationFnLongPressEnabled;
    if (!s.voiceDictationFnLongPressEnabled) h.resetFnLongPress();
    h.cancelHotkey = s.cancelHotkey;
    h.cancelHotkeyEnabled = s.cancelHotkeyEnabled;
    h.autoReplyHotkey = s.autoReplyHotkey;
    h.autoReplyHotkeyEnabled = s.autoReplyHotkeyEnabled;
    h.toggleAllHotkeysHotkey = s.toggleAllHotkeysHotkey;
    h.toggleAllHotkeysHotkeyEnabled = s.toggleAllHotkeysHotkeyEnabled;
    h.dashboardHotkey = s.dashboardHotkey;
    h.dashboardHotkeyEnabled = s.dashboardHotkeyEnabled;
    h.immersiveHotkey = s.immersiveHotkey;
    h.immersiveHotkeyEnabled = s.immersiveHotkeyEnabled;
    h.immersiveScreenshotHotkey = s.immersiveScreenshotHotkey;
    h.immersiveScreenshotHotkeyEnabled = s.immersiveScreenshotHotkeyEnabled;
    h.hotkeysEnabled = s.hotkeysEnabled;
    h.releaseVoiceModifiers();
    if (!s.hotkeysEnabled) h.resetFnLongPress();
    h.refreshSwallowableChords();
}

}  // namespace corvanta
