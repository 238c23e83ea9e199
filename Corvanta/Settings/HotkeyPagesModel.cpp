#include "Settings/HotkeyPagesModel.h"

#include <algorithm>

#include "Foundation/Text.h"
#include "Immersive/ImmersivePanelControl.h"
#include "Input/HotkeyManager.h"
#include "Localization/UIText.h"
#include "Providers/PollinationsService.h"
#include "Settings/PageTexts.h"
#include "Storage/StorageManager.h"

namespace corvanta {

// ---- Hotkeys page -----------------------------------------------------------------------------

HotkeysPageModel::HotkeysPageModel(std::shared_ptr<StorageManager> storage, HotkeyManager& hotkeys,
                                   PollinationsService* gateway, std::function<void(bool)> showHotkeyStatus,
                                   std::optional<HotkeyTarget> highlighted)
    : storage_(std::move(storage)), hotkeys_(hotkeys), gateway_(gateway),
      showHotkeyStatus_(std::move(showHotkeyStatus)), highlighted_(highlighted), writes_(*storage_, hotkeys_) {
    bool first = true;
    subscription_ = storage_->subscribeSettings([this, first](const AppSettings&) mutable {
        if (std::exchange(first, false)) return;
        emit changed();
    });
}

std::array<HotkeyRowSpec, 5> HotkeysPageModel::rows() {
    return {{
        {"GENERAL", uitext::openDashboard(), uitext::showTheMainDashboardWindow(), "rectangle.3.offgrid",
         HotkeyTarget::openDashboard},
        {"GENERAL", uitext::hotkeysToggle(), uitext::enableDisableAllHotkeys(), "pause.circle",
         HotkeyTarget::toggleAllHotkeys},
        {"CAPTURE", uitext::screenshot(), uitext::captureAScreenshot(), "camera.viewfinder",
         HotkeyTarget::immersiveScreenshot},
        {"AUTOMATION", uitext::autoReply(), uitext::generateReplyInstantly(), "bubble.left.and.bubble.right.fill",
         HotkeyTarget::autoReply},
        {"AUTOMATION", uitext::interrupt(), uitext::stopAIReply(), "xmark.octagon.fill", HotkeyTarget::cancel},
    }};
}

const AppSettings& HotkeysPageModel::settings() const { return storage_->settings(); }

bool HotkeysPageModel::hotkeysEnabled() const { return settings().hotkeysEnabled; }

void HotkeysPageModel::setHotkeysEnabled(bool enabled) {
    writes_.setHotkeysEnabled(enabled);
    if (showHotkeyStatus_) showHotkeyStatus_(enabled);
}

void HotkeysPageModel::restoreDefaults() {
    const AppSettings& defaults = AppSettings::defaultSettings();
    writes_.restoreDefaults(defaults);
    if (gateway_ != nullptr) {
        const bool quality = text::lowercased(text::trimmed(defaults.voiceDictationPreference)) == "quality";
        gateway_->update([quality](GatewaySettings& settings) {
            settings.dictationModelPreference =
                quality ? DictationModelPreference::quality : DictationModelPreference::speed;
        });
    }
    if (showHotkeyStatus_) showHotkeyStatus_(defaults.hotkeysEnabled);
}

std::string HotkeysPageModel::statusWord() const {
    if (hotkeysEnabled()) return uitext::active();
    return inlineText("Paused", "暂停");
}

// ---- Mini window page -------------------------------------------------------------------------

ImmersivePageModel::ImmersivePageModel(std::shared_ptr<StorageManager> storage, HotkeyManager& hotkeys,
                                       std::shared_ptr<ImmersivePanelControl> panel,
                                       std::optional<HotkeyTarget> highlighted)
    : storage_(std::move(storage)), panel_(std::move(panel)), highlighted_(highlighted), writes_(*storage_, hotkeys) {
    bool first = true;
    settingsSubscription_ = storage_->subscribeSettings([this, first](const AppSettings&) mutable {
        if (std::exchange(first, false)) return;
        emit changed();
    });
    if (panel_) {
        panelSubscription_ = panel_->subscribeActive([this](bool active) {
            if (smallWindowEnabled_ == active) return;
            smallWindowEnabled_ = active;
            emit changed();
        });
    }
}

void ImmersivePageModel::setSmallWindowEnabled(bool enabled) {
    smallWindowEnabled_ = enabled;
    if (panel_ && enabled != panel_->isActive()) {
        if (enabled) {
            panel_->showImmersivePanel();
        } else {
            panel_->hideImmersivePanel();
        }
    }
    emit changed();
}

const AppSettings& ImmersivePageModel::settings() const { return storage_->settings(); }

double ImmersivePageModel::backgroundOpacity() const { return settings().immersiveBackgroundOpacity; }

void ImmersivePageModel::setBackgroundOpacity(double opacity) {
    const double stored = std::min(std::max(opacity, minimumOpacity), maximumOpacity);
    storage_->updateSettings([stored](AppSettings& s) { s.immersiveBackgroundOpacity = stored; });
    storage_->saveSettings();
}

bool ImmersivePageModel::autoSendScreenshot() const { return settings().immersiveAutoSendScreenshot; }

void ImmersivePageModel::setAutoSendScreenshot(bool on) {
    storage_->updateSettings([on](AppSettings& s) { s.immersiveAutoSendScreenshot = on; });
    storage_->saveSettings();
}

double ImmersivePageModel::hotkeySectionOpacity() const { return settings().hotkeysEnabled ? 1.0 : 0.6; }

}  // namespace corvanta
