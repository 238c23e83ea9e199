#include "Settings/SettingsPageModel.h"

#include "Cowork/CoworkService.h"
#include "Foundation/Text.h"
#include "Kit/DashboardTheme.h"
#include "Localization/UIText.h"
#include "Platform/SettingsPaneOpener.h"
#include "Providers/PollinationsService.h"
#include "Settings/FolderHelpers.h"
#include "Settings/InputHudEditorModel.h"
#include "Settings/PageWork.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace fs = std::filesystem;

std::shared_ptr<SettingsPageModel> SettingsPageModel::create(Dependencies dependencies) {
    return std::shared_ptr<SettingsPageModel>(new SettingsPageModel(std::move(dependencies)));
}

SettingsPageModel::SettingsPageModel(Dependencies dependencies) : deps_(std::move(dependencies)) {
    bool first = true;
    subscription_ = deps_.storage->subscribeSettings([this, first](const AppSettings&) mutable {
        if (std::exchange(first, false)) return;
        emit changed();
    });
}

const AppSettings& SettingsPageModel::settings() const { return deps_.storage->settings(); }

bool SettingsPageModel::isEnglish() const { return isEnglishInterface(settings()); }

// ---- Look and features ------------------------------------------------------------------------

DashboardThemeStyle SettingsPageModel::currentTheme() const { return themeStyleOrMist(settings().dashboardThemeStyle); }

void SettingsPageModel::selectTheme(DashboardThemeStyle style) {
    deps_.storage->updateSettings([style](AppSettings& s) {
        s.dashboardThemeStyle = std::string(rawValue(style));
        if (s.inputHudUsesThemeDefaults) applyInputHudThemeDefaults(s, style);
    });
    deps_.storage->saveSettings();
}

bool SettingsPageModel::showsThink() const { return settings().visionModelPreference != "quality"; }

std::vector<FlagCardSpec> SettingsPageModel::featureCards() const {
    using S = AppSettings;
    namespace t = uitext;
    std::vector<FlagCardSpec> cards;
    if (showsThink()) {
        cards.push_back({"think", t::think(), t::useThinkForVisionReplies(), "brain.head.profile", {0.52, 0.78, 0.95},
                         &S::enableNvidiaThink});
    }
    cards.push_back({"localMemory", t::localMemory(), t::recordPhrasesLocally(), "plus.circle.fill",
                     {0.45, 0.7, 0.98}, &S::enableLocalLearning});
    cards.push_back({"imagePromptEnhancement", t::imagePromptEnhancement(), t::enhancesPromptsAndBlocksNSFW(),
                     "sparkles", {0.38, 0.8, 0.92}, &S::enableImagePromptEnhancement});
    cards.push_back({"agentic", t::agenticMode(), t::enableMultiStepTools(), "wand.and.stars", {0.88, 0.66, 0.25},
                     &S::enableAgentic});
    cards.push_back({"soundEffects", t::soundEffects(), t::playUISounds(), "speaker.wave.2.fill", {0.95, 0.75, 0.4},
                     &S::soundEffectsEnabled});
    cards.push_back({"shareImprovements", t::shareImprovements(), t::helpImproveProducts(), "arrow.right.circle.fill",
                     {0.96, 0.55, 0.55}, &S::shareImprovements});
    return cards;
}

void SettingsPageModel::setFeature(bool AppSettings::*flag, bool on) {
    deps_.storage->updateSettings([flag, on](AppSettings& s) { s.*flag = on; });
    deps_.storage->saveSettings();
    if (flag == &AppSettings::enableNvidiaThink && deps_.gateway != nullptr) {
        deps_.gateway->update([on](GatewaySettings& g) { g.nvidiaThinkEnabled = on; });
    }
}

// ---- Permissions ------------------------------------------------------------------------------

void SettingsPageModel::refreshPermissions() {
    if (!deps_.permissions) {
        permissions_ = SystemPermissions::Statuses{true, true, true};
        emit changed();
        return;
    }
    std::weak_ptr<SettingsPageModel> weak = weak_from_this();
    runOffLoop<SystemPermissions::Statuses>(
        deps_.loop, [permissions = deps_.permissions] { return permissions->statuses(); },
        [weak](SystemPermissions::Statuses statuses) {
            auto self = weak.lock();
            if (!self) return;
            self->permissions_ = statuses;
            emit self->changed();
        });
}

bool SettingsPageModel::showsGuide() const { return !settings().hasSeenPermissionsGuide; }

void SettingsPageModel::dismissPermissionsGuide() {
    deps_.storage->updateSettings([](AppSettings& s) { s.hasSeenPermissionsGuide = true; });
    deps_.storage->saveSettings();
}

void SettingsPageModel::openPane(int pane) {
    if (deps_.paneOpener) deps_.paneOpener->openPrivacySettings(static_cast<PrivacySettingsPane>(pane));
}

void SettingsPageModel::requestAccessibilityPermission() {
    if (deps_.permissions) deps_.permissions->requestAccessibility();
    openPane(static_cast<int>(PrivacySettingsPane::accessibility));
}

void SettingsPageModel::requestScreenRecordingPermission() {
    if (deps_.permissions) deps_.permissions->requestScreenRecording();
    openPane(static_cast<int>(PrivacySettingsPane::screenCapture));
}

void SettingsPageModel::requestMicrophonePermission() {
    if (deps_.permissions) deps_.permissions->requestMicrophone();
    openPane(static_cast<int>(PrivacySettingsPane::microphone));
}

// ---- MCP --------------------------------------------------------------------------------------

void SettingsPageModel::setMcpEnabled(bool on) {
    deps_.storage->updateSettings([on](AppSettings& s) { s.enableMCP = on; });
    deps_.storage->saveSettings();
    if (deps_.gateway != nullptr) deps_.gateway->update([on](GatewaySettings& g) { g.mcpEnabled = on; });
}

void SettingsPageModel::setMcpServers(const std::string& text) {
    deps_.storage->updateSettings([&text](AppSettings& s) { s.mcpServers = text; });
    deps_.storage->saveSettings();
    if (deps_.gateway != nullptr) {
        const std::optional<std::string> header = normalizeMCPServersHeader(text);
        deps_.gateway->update([&header](GatewaySettings& g) { g.mcpServersHeader = header; });
    }
}

std::string SettingsPageModel::mcpToken() const {
    return deps_.storage->userDefaults().string(kMcpTokenKey).value_or("");
}

void SettingsPageModel::setMcpToken(const std::string& token) {
    deps_.storage->publishChange();
    deps_.storage->userDefaults().setString(kMcpTokenKey, token);
    if (deps_.gateway != nullptr) {
        std::string trimmed = text::trimmed(token);
        std::optional<std::string> value = trimmed.empty() ? std::nullopt : std::optional(std::move(trimmed));
        deps_.gateway->update([&value](GatewaySettings& g) { g.mcpApiKey = value; });
    }
}

bool SettingsPageModel::showsMcpWarning() const {
    return settings().enableMCP && text::trimmed(settings().mcpServers).empty();
}

// ---- Storage ----------------------------------------------------------------------------------

fs::path SettingsPageModel::reportsFolder() const {
    return cowork::coworkRunsDirectory(deps_.storage->applicationSupportFolder());
}

void SettingsPageModel::openReportsFolder() {
    if (deps_.urlOpener) openFolderInFinder(reportsFolder(), *deps_.urlOpener);
}

void SettingsPageModel::clearReports() {
    if (clearingReports_) return;
    clearingReports_ = true;
    emit changed();
    std::weak_ptr<SettingsPageModel> weak = weak_from_this();
    runOffLoop<ReportsCleanupResult>(
        deps_.loop,
        [folder = reportsFolder(), inProgress = deps_.runFoldersInProgress, trash = deps_.trash] {
            return trashReports(folder, inProgress, trash);
        },
        [weak](ReportsCleanupResult result) {
            auto self = weak.lock();
            if (!self) return;
            self->clearingReports_ = false;
            self->pendingDeletion_ = std::move(result.refused);
            emit self->changed();
            if (!self->pendingDeletion_.empty()) emit self->deletionConfirmationNeeded();
        });
}

void SettingsPageModel::confirmDeletion(bool deleteForGood) {
    std::vector<fs::path> items = std::exchange(pendingDeletion_, {});
    if (deleteForGood && !items.empty()) {
        runOffLoop<bool>(
            deps_.loop,
            [items = std::move(items), support = deps_.storage->applicationSupportFolder()] {
                deleteReportsForGood(items, support);
                return true;
            },
            [](bool) {});
    }
    emit changed();
}

void SettingsPageModel::openChatFolder() {
    if (deps_.urlOpener) openFolderInFinder(deps_.storage->applicationSupportFolder(), *deps_.urlOpener);
}

void SettingsPageModel::clearChatHistory() {
    if (deps_.history != nullptr) {
        deps_.history->clearHistory();
        deps_.history->flushEntries();
    }
    if (deps_.clearNotchConversations) deps_.clearNotchConversations();
    const fs::path support = deps_.storage->applicationSupportFolder();
    removeFolder(support / std::string(HistoryManager::kImagesFolderName), support);
}

}  // namespace corvanta
