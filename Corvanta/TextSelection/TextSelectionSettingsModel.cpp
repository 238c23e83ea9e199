#include "TextSelection/TextSelectionSettingsModel.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <utility>

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Localization/UIText.h"
#include "Notch/TextSelectionControl.h"
#include "Settings/PageTexts.h"
#include "Storage/AppLanguage.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"
#include "TextSelection/ToolboxActions.h"

namespace corvanta {

namespace {

std::string dashed(std::string_view identifier) {
    std::string text(identifier);
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

// The first configuration of `scenario` replaced by `config`, or `config` appended.
template <class Config>
std::vector<Config> withScenarioConfig(std::vector<Config> configs, const Config& config) {
    const auto found = std::find_if(configs.begin(), configs.end(),
                                    [&](const Config& entry) { return entry.scenario == config.scenario; });
    if (found != configs.end()) {
        *found = config;
    } else {
        configs.push_back(config);
    }
    return configs;
}

void toggle(std::set<std::string>& set, const std::string& entry) {
    if (!set.erase(entry)) set.insert(entry);
}

std::size_t scenarioIndex(TextSelectionScenario scenario) {
    return static_cast<std::size_t>(std::find(kAllTextSelectionScenarios.begin(), kAllTextSelectionScenarios.end(),
                                              scenario) -
                                    kAllTextSelectionScenarios.begin());
}

}  // namespace

// ---- Translation menu ---------------------------------------------------------------------------

std::string translationLanguageName(std::string_view identifier, std::string_view menuLocale) {
    const std::string dashedIdentifier = dashed(identifier);
    if (std::optional<std::string> name = languageDisplayName(dashedIdentifier, menuLocale)) return *name;
    if (const std::optional<std::string> code = languageCode(identifier)) {
        if (std::optional<std::string> name = languageDisplayName(*code, menuLocale)) return *name;
    }
    return dashedIdentifier;
}

std::vector<TranslationLanguageOption> buildTranslationLanguageOptions(std::string_view menuLocale) {
    std::vector<TranslationLanguageOption> options;
    for (std::string& identifier : translationLanguageIdentifiers()) {
        std::string name = translationLanguageName(identifier, menuLocale);
        options.push_back({std::move(identifier), std::move(name)});
    }
    std::string localeName(menuLocale);
    std::replace(localeName.begin(), localeName.end(), '-', '_');
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(localeName.c_str()), status));
    if (U_FAILURE(status) || !collator) return options;
    collator->setStrength(icu::Collator::SECONDARY);
    // Sort keys once per name; comparing them is a plain byte comparison.
    std::vector<std::string> keys;
    keys.reserve(options.size());
    for (const TranslationLanguageOption& option : options) {
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(option.displayName);
        std::string key(static_cast<std::size_t>(collator->getSortKey(text, nullptr, 0)), '\0');
        collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        keys.push_back(std::move(key));
    }
    std::vector<std::size_t> order(options.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<TranslationLanguageOption> sorted;
    sorted.reserve(options.size());
    for (std::size_t index : order) sorted.push_back(std::move(options[index]));
    return sorted;
}

const std::vector<TranslationLanguageOption>& translationLanguageOptions(const std::string& menuLocale) {
    static std::map<std::string, std::vector<TranslationLanguageOption>> built;
    auto found = built.find(menuLocale);
    if (found == built.end()) found = built.emplace(menuLocale, buildTranslationLanguageOptions(menuLocale)).first;
    return found->second;
}

// ---- Page model ---------------------------------------------------------------------------------

TextSelectionSettingsModel::TextSelectionSettingsModel(std::shared_ptr<StorageManager> storage, HotkeyManager& hotkeys,
                                                       TextSelectionControl* toolbox,
                                                       std::optional<HotkeyTarget> highlighted, int maxCustomTools)
    : storage_(std::move(storage)),
      toolbox_(toolbox),
      highlighted_(highlighted),
      maxCustomTools_(maxCustomTools),
      writes_(*storage_, hotkeys) {
    for (std::string& id : unstoredSystemIds_) id = makeUuid();
    for (std::string& id : unstoredCustomIds_) id = makeUuid();
    bool first = true;
    subscription_ = storage_->subscribeSettings([this, first](const AppSettings&) mutable {
        if (std::exchange(first, false)) return;
        emit changed();
    });
}

const AppSettings& TextSelectionSettingsModel::settings() const { return storage_->settings(); }

bool TextSelectionSettingsModel::isEnglish() const { return isEnglishInterface(settings()); }

void TextSelectionSettingsModel::setEnabled(bool enabled) {
    storage_->updateSettings([enabled](AppSettings& s) { s.textSelectionEnabled = enabled; });
    storage_->saveSettings();
    if (toolbox_ == nullptr) return;
    if (enabled) {
        toolbox_->startTextSelection();
    } else {
        toolbox_->stopTextSelection();
    }
}

void TextSelectionSettingsModel::setAutoCopyEnabled(bool enabled) {
    storage_->updateSettings([enabled](AppSettings& s) { s.textSelectionAutoCopyEnabled = enabled; });
    storage_->saveSettings();
}

void TextSelectionSettingsModel::setPanelOpacity(double opacity) {
    const double stored = std::clamp(opacity, minimumOpacity, maximumOpacity);
    storage_->updateSettings([stored](AppSettings& s) { s.textSelectionPanelOpacity = stored; });
    storage_->saveSettings();
}

void TextSelectionSettingsModel::setAutoDismissEnabled(bool enabled) {
    storage_->updateSettings([enabled](AppSettings& s) { s.textSelectionAutoDismissEnabled = enabled; });
    storage_->saveSettings();
}

void TextSelectionSettingsModel::setAutoDismissSeconds(double seconds) {
    const double stored = std::clamp(seconds, minimumDismissSeconds, maximumDismissSeconds);
    storage_->updateSettings([stored](AppSettings& s) { s.textSelectionAutoDismissSeconds = stored; });
    storage_->saveSettings();
}

std::string TextSelectionSettingsModel::opacityText(double opacity) { return percentString(opacity); }

std::string TextSelectionSettingsModel::dismissSecondsText(double seconds, bool isEnglish) {
    return std::to_string(static_cast<long long>(std::round(seconds))) + (isEnglish ? "s" : "秒");
}

std::string TextSelectionSettingsModel::menuLocale() const { return settings().speechLocaleIdentifier(); }

const std::vector<TranslationLanguageOption>& TextSelectionSettingsModel::translationOptions() const {
    return translationLanguageOptions(menuLocale());
}

std::string TextSelectionSettingsModel::systemLanguageLabel() {
    return uitext::systemLanguage() + " - " + systemLanguageDisplayName();
}

std::string TextSelectionSettingsModel::translateTargetLabel() const {
    const AppSettings& s = settings();
    const AppLanguage interfaceLanguage = uitext::currentLanguage();
    if (targetLabel_ && targetLabel_->target == s.textSelectionTranslateTarget &&
        targetLabel_->followSystemLanguage == s.followSystemLanguage && targetLabel_->appLanguage == s.appLanguage &&
        targetLabel_->interfaceLanguage == interfaceLanguage) {
        return targetLabel_->label;
    }
    const std::string target = text::trimmed(s.textSelectionTranslateTarget);
    std::string label = target.empty() || target == systemTarget ? systemLanguageLabel()
                                                                   : translationLanguageName(target, menuLocale());
    targetLabel_ = TargetLabel{s.textSelectionTranslateTarget, s.followSystemLanguage, s.appLanguage, interfaceLanguage,
                               label};
    return label;
}

void TextSelectionSettingsModel::setTranslateTarget(const std::string& target) {
    storage_->updateSettings([&target](AppSettings& s) { s.textSelectionTranslateTarget = target; });
    storage_->saveSettings();
}

double TextSelectionSettingsModel::hotkeySectionOpacity() const { return settings().hotkeysEnabled ? 1.0 : 0.6; }

std::string TextSelectionSettingsModel::customToolCountText() const {
    return std::to_string(settings().textSelectionCustomTools.size()) + "/" + std::to_string(maxCustomTools_);
}

TextSelectionSystemToolConfig TextSelectionSettingsModel::systemTools(TextSelectionScenario scenario) const {
    if (const auto* stored = firstConfigOf(settings().textSelectionSystemTools, scenario)) return *stored;
    return {unstoredSystemIds_[scenarioIndex(scenario)], scenario, defaultEnabledSystemTools(scenario)};
}

TextSelectionCustomToolConfig TextSelectionSettingsModel::customToolConfig(TextSelectionScenario scenario) const {
    if (const auto* stored = firstConfigOf(settings().textSelectionCustomToolConfigs, scenario)) return *stored;
    return {unstoredCustomIds_[scenarioIndex(scenario)], scenario, toolIdentifiers(settings().textSelectionCustomTools)};
}

void TextSelectionSettingsModel::setSystemTools(const TextSelectionSystemToolConfig& config) {
    std::vector<TextSelectionSystemToolConfig> configs =
        normalizedSystemTools(withScenarioConfig(settings().textSelectionSystemTools, config));
    storage_->updateSettings([&configs](AppSettings& s) { s.textSelectionSystemTools = std::move(configs); });
    storage_->saveSettings();
}

void TextSelectionSettingsModel::setCustomToolConfig(const TextSelectionCustomToolConfig& config) {
    std::vector<TextSelectionCustomToolConfig> configs = normalizedCustomToolConfigs(
        withScenarioConfig(settings().textSelectionCustomToolConfigs, config), settings().textSelectionCustomTools);
    storage_->updateSettings([&configs](AppSettings& s) { s.textSelectionCustomToolConfigs = std::move(configs); });
    storage_->saveSettings();
}

void TextSelectionSettingsModel::toggleCustomTool(TextSelectionScenario scenario, const std::string& toolId) {
    TextSelectionCustomToolConfig config = customToolConfig(scenario);
    std::set<std::string> enabled(config.enabledToolIDs.begin(), config.enabledToolIDs.end());
    toggle(enabled, toolId);
    config.enabledToolIDs = inOrder(toolIdentifiers(settings().textSelectionCustomTools), enabled);
    setCustomToolConfig(config);
}

void TextSelectionSettingsModel::toggleSystemTool(TextSelectionScenario scenario, TextSelectionPresetAction action) {
    TextSelectionSystemToolConfig config = systemTools(scenario);
    std::set<std::string> enabled(config.enabledTools.begin(), config.enabledTools.end());
    toggle(enabled, std::string(rawValue(action)));
    std::vector<std::string> order;
    for (TextSelectionPresetAction offered : defaultPresetActions(scenario)) order.emplace_back(rawValue(offered));
    config.enabledTools = inOrder(order, enabled);
    setSystemTools(config);
}

bool TextSelectionSettingsModel::isCustomToolEnabled(TextSelectionScenario scenario, const std::string& toolId) const {
    // Nothing stored: every custom tool is on.
    const auto* stored = firstConfigOf(settings().textSelectionCustomToolConfigs, scenario);
    if (stored == nullptr) {
        const std::vector<TextSelectionToolboxItem>& tools = settings().textSelectionCustomTools;
        return std::any_of(tools.begin(), tools.end(), [&](const auto& tool) { return tool.id == toolId; });
    }
    return std::find(stored->enabledToolIDs.begin(), stored->enabledToolIDs.end(), toolId) != stored->enabledToolIDs.end();
}

bool TextSelectionSettingsModel::isSystemToolEnabled(TextSelectionScenario scenario,
                                                     TextSelectionPresetAction action) const {
    const std::string_view id = rawValue(action);
    if (const auto* stored = firstConfigOf(settings().textSelectionSystemTools, scenario)) {
        return std::find(stored->enabledTools.begin(), stored->enabledTools.end(), id) != stored->enabledTools.end();
    }
    const std::vector<std::string> defaults = defaultEnabledSystemTools(scenario);
    return std::find(defaults.begin(), defaults.end(), id) != defaults.end();
}

std::string TextSelectionSettingsModel::customToolChipTitle(const TextSelectionToolboxItem& tool, bool isEnglish) {
    std::string title = text::trimmed(tool.title);
    if (!title.empty()) return title;
    return isEnglish ? "New Tool" : "新工具";
}

void TextSelectionSettingsModel::normalizeStoredConfigs() {
    syncCustomToolConfigs(*storage_);
    std::vector<TextSelectionSystemToolConfig> system = normalizedSystemTools(settings().textSelectionSystemTools);
    if (system == settings().textSelectionSystemTools) return;
    storage_->updateSettings([&system](AppSettings& s) { s.textSelectionSystemTools = std::move(system); });
    storage_->saveSettings();
}

}  // namespace corvanta
