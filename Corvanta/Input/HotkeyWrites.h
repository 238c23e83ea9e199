#pragma once

#include "Input/HotkeyTarget.h"
#include "Platform/HotkeyConfig.h"

namespace corvanta {

class HotkeyManager;
class StorageManager;
struct AppSettings;

// How a write forgets the held modifier-only chords of voice input and dictation.
enum class HeldChordRelease {
    // Any change of a voice chord or its switch forgets both holds (the hotkeys page).
    bothOnVoiceChange,
    // Only switching a voice hotkey off forgets a hold, and only that hotkey's own (the voice and
    // dictation pages); a new chord or switching on keeps both.
    ownOnSwitchOff,
};

// The one way the dashboard changes a hotkey: each write sets the settings field, schedules the
// settings save, copies the value into the running hotkey listener, forgets held voice chords
// as the release rule says, and hands the event source its new chords to grab — so a chord
// written here is live at once and the old one is released. Main loop only.
class HotkeyWrites {
public:
    HotkeyWrites(StorageManager& storage, HotkeyManager& hotkeys,
                 HeldChordRelease release = HeldChordRelease::bothOnVoiceChange)
        : storage_(storage), hotkeys_(hotkeys), release_(release) {}

    HotkeyConfig chord(HotkeyTarget target) const;
    bool isEnabled(HotkeyTarget target) const;

    void setChord(HotkeyTarget target, const HotkeyConfig& chord);
    void setEnabled(HotkeyTarget target, bool enabled);
    // The master switch: off leaves only the hotkeys-on/off hotkey working.
    void setHotkeysEnabled(bool enabled);
    // The long press of Fn as a second dictation hotkey.
    void setFnLongPressEnabled(bool enabled);
    // Every global hotkey, the Fn long press, the voice and dictation options and the master
    // switch back to `defaults`: the settings fields in one fixed order, one save, the listener's
    // fields, the held voice chords forgotten and the grabs refreshed once.
    void restoreDefaults(const AppSettings& defaults);

private:
    void applied(bool voiceChanged);
    void releaseOwnHold(HotkeyTarget target);

    StorageManager& storage_;
    HotkeyManager& hotkeys_;
    HeldChordRelease release_;
};

}  // namespace corvanta
