#pragma once

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Published.h"
#include "Input/HotkeyTarget.h"
#include "Input/HotkeyWrites.h"

namespace corvanta {

class HotkeyManager;
class ImmersivePanelControl;
class PollinationsService;
class StorageManager;
struct AppSettings;

// One hotkey row of a page: its group caption, texts, symbol and hotkey.
struct HotkeyRowSpec {
    std::string group;  // "GENERAL", "CAPTURE", "AUTOMATION" (shown as written)
    std::string title;
    std::string subtitle;
    std::string icon;
    HotkeyTarget target;
};

// The hotkeys page: the master switch of all global hotkeys with its status word, Restore
// Defaults, and five hotkey rows in three groups. Every write goes through HotkeyWrites, so the
// settings, the listener and the grabs move together. Main loop only.
class HotkeysPageModel : public QObject {
    Q_OBJECT

public:
    // `gateway` may be null; `showHotkeyStatus` (the on/off toast) may be empty.
    HotkeysPageModel(std::shared_ptr<StorageManager> storage, HotkeyManager& hotkeys, PollinationsService* gateway,
                     std::function<void(bool)> showHotkeyStatus, std::optional<HotkeyTarget> highlighted);

    // The rows in page order (texts in the current interface language).
    static std::array<HotkeyRowSpec, 5> rows();

    bool hotkeysEnabled() const;
    // The master switch: settings, listener (held chords forgotten, a pending Fn long press
    // dropped when off), then the toast.
    void setHotkeysEnabled(bool enabled);
    // Every hotkey and the voice and dictation options back to the defaults, the gateway's
    // dictation preference with them, then the "on" toast.
    void restoreDefaults();

    HotkeyConfig chord(HotkeyTarget target) const { return writes_.chord(target); }
    bool isEnabled(HotkeyTarget target) const { return writes_.isEnabled(target); }
    void setChord(HotkeyTarget target, const HotkeyConfig& chord) { writes_.setChord(target, chord); }
    void setEnabled(HotkeyTarget target, bool enabled) { writes_.setEnabled(target, enabled); }

    bool isHighlighted(HotkeyTarget row) const { return isHighlightedRow(highlighted_, row); }
    // "Active" while on, "Paused" (in the interface language) while off.
    std::string statusWord() const;
    // The groups' opacity: dimmed while the hotkeys are paused, yet still editable.
    double groupOpacity() const { return hotkeysEnabled() ? 1.0 : 0.6; }

    const AppSettings& settings() const;

signals:
    // A settings publish: bound controls update in place.
    void changed();

private:
    std::shared_ptr<StorageManager> storage_;
    HotkeyManager& hotkeys_;
    PollinationsService* gateway_;
    std::function<void(bool)> showHotkeyStatus_;
    std::optional<HotkeyTarget> highlighted_;
    HotkeyWrites writes_;
    Subscription subscription_;
};

// The mini window page: the switch that shows or hides the panel now (mirroring the panel's
// published state), the panel's background opacity, its hotkey and the screenshot auto-send.
class ImmersivePageModel : public QObject {
    Q_OBJECT

public:
    static constexpr double minimumOpacity = 0.2;
    static constexpr double maximumOpacity = 1.0;

    // `panel` may be null (the switch then only moves).
    ImmersivePageModel(std::shared_ptr<StorageManager> storage, HotkeyManager& hotkeys,
                       std::shared_ptr<ImmersivePanelControl> panel, std::optional<HotkeyTarget> highlighted);

    // The switch's position: follows the panel from construction on.
    bool smallWindowEnabled() const { return smallWindowEnabled_; }
    // Moves the switch; shows or hides the panel only when that differs from its state.
    void setSmallWindowEnabled(bool enabled);

    double backgroundOpacity() const;
    // Clamped to 0.2 … 1.0 before it is stored.
    void setBackgroundOpacity(double opacity);
    bool autoSendScreenshot() const;
    void setAutoSendScreenshot(bool on);

    HotkeyConfig hotkey() const { return writes_.chord(HotkeyTarget::immersive); }
    bool hotkeyEnabled() const { return writes_.isEnabled(HotkeyTarget::immersive); }
    void setHotkey(const HotkeyConfig& chord) { writes_.setChord(HotkeyTarget::immersive, chord); }
    void setHotkeyEnabled(bool enabled) { writes_.setEnabled(HotkeyTarget::immersive, enabled); }
    bool isHighlighted() const { return isHighlightedRow(highlighted_, HotkeyTarget::immersive); }
    // The hotkey section's opacity: dimmed while the global hotkeys are paused.
    double hotkeySectionOpacity() const;

    const AppSettings& settings() const;

signals:
    void changed();

private:
    std::shared_ptr<StorageManager> storage_;
    std::shared_ptr<ImmersivePanelControl> panel_;
    std::optional<HotkeyTarget> highlighted_;
    HotkeyWrites writes_;
    bool smallWindowEnabled_ = false;
    Subscription settingsSubscription_;
    Subscription panelSubscription_;
};

}  // namespace corvanta
