#include "Dashboard/DashboardModel.h"

#include "Foundation/Text.h"
#include "Kit/DashboardTheme.h"
#include "Localization/UIText.h"
#include "Providers/PollinationsService.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {

// A Simplified Chinese title in Traditional script, the Simplified text when the transform gives
// nothing.
std::string traditional(std::string_view simplified) {
    std::string converted = text::toTraditionalChinese(simplified);
    return converted.empty() ? std::string(simplified) : converted;
}

// English and Simplified Chinese titles whose Japanese, Korean and Spanish texts come from the
// translation table (English when the table lacks them).
std::string tableTitle(std::string_view english, std::string_view chinese, AppLanguage language) {
    switch (language) {
        case AppLanguage::en: return std::string(english);
        case AppLanguage::zh: return std::string(chinese);
        case AppLanguage::zhHant: return traditional(chinese);
        case AppLanguage::ja:
        case AppLanguage::ko:
        case AppLanguage::es: return uitext::localizedText(english, language).value_or(std::string(english));
    }
    return std::string(english);
}

}  // namespace

const std::array<SidebarEntry, 11>& sidebarEntries() {
    static const std::array<SidebarEntry, 11> entries = {{
        {DashboardTab::textSelection, "text.magnifyingglass", 1},
        {DashboardTab::textInput, "keyboard", 1},
        {DashboardTab::hotkeys, "command.square.fill", 1},
        {DashboardTab::voiceInput, "mic.fill", 2},
        {DashboardTab::voiceDictation, "waveform", 2},
        {DashboardTab::providers, "cpu.fill", 3},
        {DashboardTab::history, "clock.arrow.circlepath", 3},
        {DashboardTab::notchIsland, "capsule.fill", 4},
        {DashboardTab::immersive, "eye.fill", 4},
        {DashboardTab::shadow, "person.2.wave.2.fill", 4},
        {DashboardTab::settings, "gearshape.fill", 5},
    }};
    return entries;
}

std::string providersTitle(AppLanguage language) { return tableTitle("Providers", "模型服务", language); }
std::string historyTitle(AppLanguage language) { return tableTitle("History", "历史", language); }

std::string agentName(AppLanguage language) {
    switch (language) {
        case AppLanguage::en: return "Vodiro";
        case AppLanguage::zh: return "剪影";
        case AppLanguage::zhHant: return traditional("剪影");
        case AppLanguage::ja: return "シャドウ";
        case AppLanguage::ko: return "섀도우";
        case AppLanguage::es: return "Sombra";
    }
    return "Vodiro";
}

std::string dashboardTabTitle(DashboardTab tab) {
    const AppLanguage language = uitext::currentLanguage();
    switch (tab) {
        case DashboardTab::notchIsland: return uitext::notchIsland();
        case DashboardTab::desktopPet: return {};
        case DashboardTab::settings: return uitext::settings();
        case DashboardTab::textSelection: return uitext::textSelection();
        case DashboardTab::textInput: return uitext::textInput();
        case DashboardTab::hotkeys: return uitext::hotkeys();
        case DashboardTab::immersive: return uitext::miniWindow();
        case DashboardTab::shadow: return agentName(language);
        case DashboardTab::voiceInput: return uitext::voiceInput();
        case DashboardTab::voiceDictation: return uitext::voiceDictation();
        case DashboardTab::providers: return providersTitle(language);
        case DashboardTab::history: return historyTitle(language);
        case DashboardTab::profile: return uitext::profile();
    }
    return {};
}

std::string_view languageMenuName(AppLanguage language) {
    switch (language) {
        case AppLanguage::en: return "English";
        case AppLanguage::zh: return "简体中文";
        case AppLanguage::zhHant: return "繁體中文";
        case AppLanguage::ja: return "日本語";
        case AppLanguage::ko: return "한국어";
        case AppLanguage::es: return "Español";
    }
    return "English";
}

// ---- DashboardModel ---------------------------------------------------------------------------

DashboardModel::DashboardModel(std::shared_ptr<StorageManager> storage, PollinationsService* gateway,
                               DashboardTab initialTab, QObject* parent)
    : QObject(parent),
      storage_(std::move(storage)),
      gateway_(gateway),
      selection_(initialTab),
      lookWatch_(storage_->settings()) {
    subscription_ = storage_->subscribeSettings([this](const AppSettings& settings) { observe(settings); });
}

const AppSettings& DashboardModel::settings() const { return storage_->settings(); }

void DashboardModel::observe(const AppSettings& settings) {
    switch (lookWatch_.observe(settings)) {
        // The views restyle in place for a new look, so the same publish's other changes still
        // reach their bound controls, or, with a new language, everything is built again.
        case LookWatch::Change::look:
            handleThemeChange();
            emit settingsPublished();
            return;
        case LookWatch::Change::lookAndLanguage:
            handleThemeChange();
            emit interfaceLanguageChanged();
            return;
        case LookWatch::Change::language: emit interfaceLanguageChanged(); return;
        case LookWatch::Change::none: emit settingsPublished(); return;
    }
}

void DashboardModel::select(DashboardTab tab) {
    if (tab == selection_) return;
    selection_ = tab;
    emit selectionChanged();
}

void DashboardModel::setShowingHelp(bool showing) {
    if (showing == showingHelp_) return;
    showingHelp_ = showing;
    emit showingHelpChanged();
}

bool DashboardModel::isEnglish() const { return isEnglishInterface(settings()); }

AppLanguage DashboardModel::languageSelection() const {
    return appLanguageFromRawValue(settings().appLanguage).value_or(AppLanguage::en);
}

void DashboardModel::setLanguageSelection(AppLanguage language) {
    storage_->updateSettings([language](AppSettings& settings) {
        settings.followSystemLanguage = false;
        settings.appLanguage = std::string(rawValue(language));
    });
    storage_->saveSettings();
}

void DashboardModel::useSystemLanguage() {
    storage_->updateSettings([](AppSettings& settings) { settings.followSystemLanguage = true; });
    storage_->saveSettings();
}

std::string DashboardModel::currentLanguageLabel() const {
    if (settings().followSystemLanguage) return systemLanguageDisplayName();
    return std::string(languageMenuName(languageSelection()));
}

VisionModelPreference DashboardModel::modelPreference() const {
    return visionPreferenceFromSetting(settings().visionModelPreference);
}

void DashboardModel::setModelPreference(VisionModelPreference preference) {
    storage_->updateSettings(
        [preference](AppSettings& settings) { settings.visionModelPreference = std::string(rawValue(preference)); });
    storage_->saveSettings();
    if (gateway_ == nullptr) return;
    gateway_->update([preference](GatewaySettings& gateway) { gateway.visionModelPreference = preference; });
    gateway_->applyVisionModelPreference();
}

void DashboardModel::handleAppear() {
    applyTheme(*storage_);
    if (selection_ == DashboardTab::desktopPet) select(DashboardTab::notchIsland);
}

void DashboardModel::handleThemeChange() {
    applyTheme(*storage_);
    ++themeRevision_;
    emit themeRevisionChanged();
}

}  // namespace corvanta
