#include "Platform/GlobalInputSource.h"

#include <algorithm>

#include "Input/HotkeyManager.h"

namespace corvanta {

std::vector<HotkeyConfig> swallowableChords(const HotkeyManager& hotkeys) {
    struct Entry {
        const HotkeyConfig& chord;
        bool enabled;
        bool modifierOnlyWhenCodeZero;  // the voice chords use key code 0 for "no key"
    };
    const Entry entries[] = {
        {hotkeys.toggleAllHotkeysHotkey, hotkeys.toggleAllHotkeysHotkeyEnabled, false},
        {hotkeys.dashboardHotkey, hotkeys.dashboardHotkeyEnabled, false},
        {hotkeys.textSelectionHotkey, hotkeys.textSelectionHotkeyEnabled, false},
        {hotkeys.toggleHotkey, hotkeys.toggleHotkeyEnabled, false},
        {hotkeys.immersiveHotkey, hotkeys.immersiveHotkeyEnabled, false},
        {hotkeys.immersiveScreenshotHotkey, hotkeys.immersiveScreenshotHotkeyEnabled, false},
        {hotkeys.cancelHotkey, hotkeys.cancelHotkeyEnabled, false},
        {hotkeys.autoReplyHotkey, hotkeys.autoReplyHotkeyEnabled, false},
        {hotkeys.voiceHotkey, hotkeys.voiceHotkeyEnabled, true},
        {hotkeys.voiceDictationHotkey, hotkeys.voiceDictationHotkeyEnabled, true},
    };
    std::vector<HotkeyConfig> chords;
    for (const Entry& entry : entries) {
        const bool isToggleAll = &entry.chord == &hotkeys.toggleAllHotkeysHotkey;
        if (!entry.enabled || (!hotkeys.hotkeysEnabled && !isToggleAll)) continue;
        if (entry.modifierOnlyWhenCodeZero && entry.chord.keyCode == 0) continue;
        const HotkeyConfig chord{entry.chord.keyCode, entry.chord.modifiers & hotkey_modifier::relevantMask};
        if (std::find(chords.begin(), chords.end(), chord) == chords.end()) chords.push_back(chord);
    }
    return chords;
}

}  // namespace corvanta
