#include "Notch/NotchHotkeysModel.h"

#include "Dashboard/HotkeyWrites.h"
#include "Input/HotkeyManager.h"
#include "Localization/UIText.h"
#include "Notch/TextSelectionControl.h"
#include "Storage/StorageManager.h"

namespace corvanta {

NotchHotkeysModel::NotchHotkeysModel(NotchHotkeyServices services) : services_(std::move(services)) {}

bool NotchHotkeysModel::isOn(NotchHotkeyRow row) const {
    if (services_.storage == nullptr) return false;
    const AppSettings& settings = services_.storage->settings();
    switch (row) {
        case NotchHotkeyRow::hotkeys: return settings.hotkeysEnabled;
        case NotchHotkeyRow::textSelection: return settings.textSelectionEnabled;
        case NotchHotkeyRow::miniWindow: return false;
        case NotchHotkeyRow::voiceInput: return settings.voiceHotkeyEnabled;
        case NotchHotkeyRow::voiceDictation: return settings.voiceDictationHotkeyEnabled;
    }
    return false;
}

bool NotchHotkeysModel::isAvailable(NotchHotkeyRow row) const {
    return row != NotchHotkeyRow::miniWindow && services_.storage != nullptr && services_.hotkeys != nullptr;
}

void NotchHotkeysModel::set(NotchHotkeyRow row, bool on) {
    if (!isAvailable(row)) return;
    StorageManager& storage = *services_.storage;
    HotkeyWrites writes(storage, *services_.hotkeys);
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
        case NotchHotkeyRow::miniWindow: return;
        case NotchHotkeyRow::voiceInput: writes.setEnabled(HotkeyTarget::voiceInput, on); return;
        case NotchHotkeyRow::voiceDictation: writes.setEnabled(HotkeyTarget::voiceDictation, on); return;
    }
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
    if (services_.storage == nullptr) return {};
    return services_.storage->subscribeSettings([changed = std::move(changed)](const AppSettings&) { changed(); });
}

}  // namespace corvanta
