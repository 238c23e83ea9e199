#include "Notch/NotchHotkeysModel.h"

#include <memory>

#include "Immersive/ImmersivePanelControl.h"
#include "Input/HotkeyManager.h"
#include "Input/HotkeyWrites.h"
#include "Localization/UIText.h"
#include "Notch/TextSelectionControl.h"
#include "Storage/StorageManager.h"

namespace corvanta {

NotchHotkeysModel::NotchHotkeysModel(NotchHotkeyServices services) : services_(std::move(services)) {}

bool NotchHotkeysModel::isOn(NotchHotkeyRow row) const {
    if (row == NotchHotkeyRow::miniWindow) {
        return services_.immersivePanel != nullptr && services_.immersivePanel->isActive();
    }
    if (services_.storage == nullptr) return false;
    const AppSettings& settings = services_.storage->settings();
    switch (row) {
        case NotchHotkeyRow::hotkeys: return settings.hotkeysEnabled;
        case NotchHotkeyRow::textSelection: return settings.textSelectionEnabled;
        case NotchHotkeyRow::miniWindow: return false;  // answered above, from the panel
        case NotchHotkeyRow::voiceInput: return settings.voiceHotkeyEnabled;
        case NotchHotkeyRow::voiceDictation: return settings.voiceDictationHotkeyEnabled;
    }
    return false;
}

bool NotchHotkeysModel::isAvailable(NotchHotkeyRow row) const {
    if (row == NotchHotkeyRow::miniWindow) return services_.immersivePanel != nullptr;
    return services_.storage != nullptr && services_.hotkeys != nullptr;
}

void NotchHotkeysModel::set(NotchHotkeyRow row, bool on) {
    if (!isAvailable(row)) return;
    if (row == NotchHotkeyRow::miniWindow) {
        setMiniWindow(on);
        return;
    }
    StorageManager& storage = *services_.storage;
    // Switching a voice hotkey off forgets only that hotkey's held chord; switching one on, or the
    // other rows, leaves a held chord of the other voice hotkey alone.
    HotkeyWrites writes(storage, *services_.hotkeys, HeldChordRelease::ownOnSwitchOff);
    switch (row) {
        case NotchHotkeyRow::hotkeys:
            // The master switch: the same write as the toggle-all hotkey, then the toast.
            writes.setHotkeysEnabled(on);
            if (services_.showHotkeyStatus) services_.showHotkeyStatus(on);
            return;
        case NotchHotkeyRow::textSelection:
            storage.updateSettings([on](AppSettings& s) { s.textSelectionEnabled = on; });
            storage.saveSettings();
            if (services_.textSelection != nullptr) {
                if (on)
                    services_.textSelection->startTextSelection();
                else
                    services_.textSelection->stopTextSelection();
            }
            return;
        case NotchHotkeyRow::miniWindow: return;  // handled above
        case NotchHotkeyRow::voiceInput: writes.setEnabled(HotkeyTarget::voiceInput, on); return;
        case NotchHotkeyRow::voiceDictation: writes.setEnabled(HotkeyTarget::voiceDictation, on); return;
    }
}

void NotchHotkeysModel::setMiniWindow(bool on) {
    // The panel may have been opened or closed elsewhere (its hotkey, its own close button): only
    // a wanted state that differs from the panel's is acted on, so a toggle never hides a panel
    // the user just asked to show.
    ImmersivePanelControl& panel = *services_.immersivePanel;
    if (panel.isActive() == on) return;
    if (on)
        panel.showImmersivePanel();
    else
        panel.hideImmersivePanel();
}

std::string NotchHotkeysModel::title(NotchHotkeyRow row, bool isEnglish) {
    switch (row) {
        case NotchHotkeyRow::hotkeys: return uitext::hotkeysEnabled();
        case NotchHotkeyRow::textSelection: return uitext::textSelection();
        case NotchHotkeyRow::miniWindow: return isEnglish ? "Mini Window" : "迷你窗口";
        case NotchHotkeyRow::voiceInput: return uitext::voiceInput();
        case NotchHotkeyRow::voiceDictation: return uitext::voiceDictation();
    }
    return {};
}

Subscription NotchHotkeysModel::observe(std::function<void()> changed) {
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto settings = std::make_shared<Subscription>();
    auto panel = std::make_shared<Subscription>();
    if (services_.storage != nullptr) {
        *settings = services_.storage->subscribeSettings([shared](const AppSettings&) { (*shared)(); });
    }
    if (services_.immersivePanel != nullptr) {
        *panel = services_.immersivePanel->subscribeActive([shared](bool) { (*shared)(); });
    }
    return Subscription([settings, panel] {
        settings->reset();
        panel->reset();
    });
}

}  // namespace corvanta
