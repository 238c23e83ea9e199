#pragma once

namespace corvanta {

class HotkeyManager;
struct AppSettings;

// Hands every hotkey of the settings record to the listener: the ten chords and their switches,
// the Fn long press (a pending one dropped when it is off), the master switch (likewise), then
// forgets the held voice chords and refreshes the grabs once. Main loop only.
void applyHotkeySettings(HotkeyManager& hotkeys, const AppSettings& settings);

}  // namespace corvanta
