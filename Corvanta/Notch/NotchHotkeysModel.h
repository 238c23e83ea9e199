#pragma once

#include <array>
#include <functional>
#include <string>

#include "Foundation/Published.h"

namespace corvanta {

class HotkeyManager;
class ImmersivePanelControl;
class StorageManager;
class TextSelectionControl;

// The switches of the island's hotkeys tab, in their order.
enum class NotchHotkeyRow { hotkeys, textSelection, miniWindow, voiceInput, voiceDictation };

inline constexpr std::array<NotchHotkeyRow, 5> kNotchHotkeyRows = {
    NotchHotkeyRow::hotkeys, NotchHotkeyRow::textSelection, NotchHotkeyRow::miniWindow, NotchHotkeyRow::voiceInput,
    NotchHotkeyRow::voiceDictation};

// What the switches read and drive. The toast, the toolbox and the mini panel may be absent.
struct NotchHotkeyServices {
    StorageManager* storage = nullptr;
    HotkeyManager* hotkeys = nullptr;
    // Shows the "Hotkeys Enabled/Disabled" toast.
    std::function<void(bool enabled)> showHotkeyStatus;
    TextSelectionControl* textSelection = nullptr;
    // The floating mini chat panel behind the mini-window switch.
    ImmersivePanelControl* immersivePanel = nullptr;
};

// Reads each switch from the live settings and acts at once when one is flipped: the setting is
// written and saved, the hotkey listener follows, and its grabs are refreshed so the X11 key
// grabs follow the switch. The mini-window switch instead shows the panel's published state and
// shows or hides the panel. Holds no state of its own. Main loop only.
class NotchHotkeysModel {
public:
    explicit NotchHotkeysModel(NotchHotkeyServices services);

    bool isOn(NotchHotkeyRow row) const;
    // The mini-window switch needs the immersive panel; without it the row is shown disabled.
    bool isAvailable(NotchHotkeyRow row) const;
    void set(NotchHotkeyRow row, bool on);

    // Rows 1, 2, 4 and 5 follow the interface language; the mini window follows `isEnglish`.
    static std::string title(NotchHotkeyRow row, bool isEnglish);

    // Called whenever what the switches show may have changed (the settings or the mini panel).
    [[nodiscard]] Subscription observe(std::function<void()> changed);

private:
    void setMiniWindow(bool on);

    NotchHotkeyServices services_;
};

}  // namespace corvanta
