#pragma once

#include "Dashboard/HotkeyTarget.h"
#include "Platform/HotkeyConfig.h"

namespace corvanta {

class HotkeyManager;
class StorageManager;

// The one way the dashboard changes a hotkey: each write sets the settings field, schedules the
// settings save, copies the value into the running hotkey listener, forgets held voice chords
// when a voice hotkey changed, and hands the event source its new chords to grab — so a chord
// written here is live at once and the old one is released. Main loop only.
class HotkeyWrites {
public:
    HotkeyWrites(StorageManager& storage, HotkeyManager& hotkeys) : storage_(storage), hotkeys_(hotkeys) {}

    HotkeyConfig chord(HotkeyTarget target) const;
    bool isEnabled(HotkeyTarget target) const;

    void setChord(HotkeyTarget target, const HotkeyConfig& chord);
    void setEnabled(HotkeyTarget target, bool enabled);
    // The master switch: off leaves only the hotkeys-on/off hotkey working.
    void setHotkeysEnabled(bool enabled);
    // The long press of Fn as a second dictation hotkey.
    void setFnLongPressEnabled(bool enabled);

private:
    void applied(bool voiceChanged);

    StorageManager& storage_;
    HotkeyManager& hotkeys_;
};

}  // namespace corvanta
