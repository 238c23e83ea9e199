#include "Storage/TextSelectionConfig.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Storage/JsonFields.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {

struct ScenarioInfo {
    std::string_view raw;
    std::string_view englishName;
    std::string_view chineseName;
};

// In the order of TextSelectionScenario.
constexpr std::array<ScenarioInfo, 6> kScenarios = {{
    {"general", "General", "通用"},
    {"chat", "Chat", "聊天"},
    {"email", "Email", "邮件"},
    {"code", "Code", "代码"},
    {"browser", "Browser", "浏览器"},
    {"notes", "Notes", "笔记"},
}};

constexpr std::array<std::string_view, 5> kPresetActionRawValues = {"explain", "rewrite", "translate", "reply",
                                                                    "image"};

const ScenarioInfo& info(TextSelectionScenario scenario) { return kScenarios[static_cast<std::size_t>(scenario)]; }

void combineHash(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::vector<std::string> knownPresetActionsOnce(const std::vector<std::string>& tools) {
    std::vector<std::string> kept;
    for (const std::string& tool : tools) {
        const bool known = textSelectionPresetActionFromRawValue(tool).has_value();
        if (known && std::find(kept.begin(), kept.end(), tool) == kept.end()) kept.push_back(tool);
    }
    return kept;
}

std::optional<TextSelectionScenario> getScenario(const Json& object) {
    const std::optional<std::string> raw = getString(object, "scenario");
    return raw ? textSelectionScenarioFromRawValue(*raw) : std::nullopt;
}

}  // namespace

std::string_view rawValue(TextSelectionScenario scenario) { return info(scenario).raw; }

std::optional<TextSelectionScenario> textSelectionScenarioFromRawValue(std::string_view raw) {
    for (const TextSelectionScenario scenario : kAllTextSelectionScenarios) {
        if (rawValue(scenario) == raw) return scenario;
    }
    return std::nullopt;
}

std::string_view displayName(TextSelectionScenario scenario, bool isEnglish) {
    return isEnglish ? info(scenario).englishName : info(scenario).chineseName;
}

std::string_view rawValue(TextSelectionPresetAction action) {
    return kPresetActionRawValues[static_cast<std::size_t>(action)];
}

std::optional<TextSelectionPresetAction> textSelectionPresetActionFromRawValue(std::string_view raw) {
    for (const TextSelectionPresetAction action : kAllTextSelectionPresetActions) {
        if (rawValue(action) == raw) return action;
    }
    return std::nullopt;
}

std::optional<std::string> TextSelectionToolboxItem::badgeText() const {
    const std::string symbol = text::trimmed(badgeSymbol);
    if (symbol.empty()) return std::nullopt;
    return text::graphemePrefix(symbol, 2);
}

std::size_t hashValue(const TextSelectionToolboxItem& item) {
    const std::hash<std::string> hashString;
    std::size_t seed = 0;
    combineHash(seed, hashString(item.id));
    combineHash(seed, hashString(item.title));
    combineHash(seed, hashString(item.badgeSymbol));
    combineHash(seed, hashString(item.prompt));
    combineHash(seed, item.tags.size());
    for (const std::string& tag : item.tags) combineHash(seed, hashString(tag));
    combineHash(seed, std::hash<bool>{}(item.useProfileStyle));
    return seed;
}

std::vector<std::string> defaultEnabledSystemTools(TextSelectionScenario scenario) {
    switch (scenario) {
        case TextSelectionScenario::chat:
            return {"reply", "rewrite", "translate", "explain", "image"};
        case TextSelectionScenario::email:
            return {"reply", "rewrite", "translate"};
        case TextSelectionScenario::notes:
            return {"explain", "rewrite", "translate", "image"};
        case TextSelectionScenario::general:
        case TextSelectionScenario::code:
        case TextSelectionScenario::browser:
            break;
    }
    return {"explain", "rewrite", "translate"};
}

std::vector<TextSelectionSystemToolConfig> defaultSystemToolConfigs() {
    std::vector<TextSelectionSystemToolConfig> configs;
    for (const TextSelectionScenario scenario : kAllTextSelectionScenarios) {
        configs.push_back({makeUuid(), scenario, defaultEnabledSystemTools(scenario)});
    }
    return configs;
}

std::vector<TextSelectionCustomToolConfig> defaultCustomToolConfigs() {
    std::vector<TextSelectionCustomToolConfig> configs;
    for (const TextSelectionScenario scenario : kAllTextSelectionScenarios) {
        configs.push_back({makeUuid(), scenario, {}});
    }
    return configs;
}

std::vector<TextSelectionSystemToolConfig> normalizedSystemTools(
    const std::vector<TextSelectionSystemToolConfig>& configs) {
    std::vector<TextSelectionSystemToolConfig> normalized;
    for (const TextSelectionScenario scenario : kAllTextSelectionScenarios) {
        if (const TextSelectionSystemToolConfig* stored = firstConfigOf(configs, scenario)) {
            normalized.push_back({stored->id, scenario, knownPresetActionsOnce(stored->enabledTools)});
        } else {
            normalized.push_back({makeUuid(), scenario, defaultEnabledSystemTools(scenario)});
        }
    }
    return normalized;
}

std::vector<TextSelectionPresetAction> defaultPresetActions(TextSelectionScenario scenario) {
    std::vector<std::string_view> names;
    switch (scenario) {
        case TextSelectionScenario::chat: names = {"reply", "rewrite", "translate", "explain", "image"}; break;
        case TextSelectionScenario::email: names = {"reply", "rewrite", "translate", "explain"}; break;
        case TextSelectionScenario::notes: names = {"explain", "rewrite", "translate", "reply", "image"}; break;
        case TextSelectionScenario::general:
        case TextSelectionScenario::code:
        case TextSelectionScenario::browser: names = {"explain", "rewrite", "translate", "reply"}; break;
    }
    std::vector<TextSelectionPresetAction> actions;
    for (std::string_view name : names)
        if (const auto action = textSelectionPresetActionFromRawValue(name)) actions.push_back(*action);
    return actions;
}

std::vector<std::string> toolIdentifiers(const std::vector<TextSelectionToolboxItem>& tools) {
    std::vector<std::string> ids;
    ids.reserve(tools.size());
    for (const TextSelectionToolboxItem& tool : tools) ids.push_back(tool.id);
    return ids;
}

std::vector<std::string> inOrder(const std::vector<std::string>& order, const std::set<std::string>& enabled) {
    std::vector<std::string> kept;
    for (const std::string& id : order)
        if (enabled.count(id) != 0 && std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
    return kept;
}

std::vector<TextSelectionCustomToolConfig> normalizedCustomToolConfigs(
    const std::vector<TextSelectionCustomToolConfig>& configs, const std::vector<TextSelectionToolboxItem>& tools) {
    const std::vector<std::string> ids = toolIdentifiers(tools);
    std::vector<TextSelectionCustomToolConfig> normalized;
    for (const TextSelectionScenario scenario : kAllTextSelectionScenarios) {
        if (const TextSelectionCustomToolConfig* stored = firstConfigOf(configs, scenario)) {
            const std::set<std::string> enabled(stored->enabledToolIDs.begin(), stored->enabledToolIDs.end());
            normalized.push_back({stored->id, scenario, inOrder(ids, enabled)});
        } else {
            normalized.push_back({makeUuid(), scenario, inOrder(ids, {ids.begin(), ids.end()})});
        }
    }
    return normalized;
}

void syncCustomToolConfigs(StorageManager& storage) {
    const AppSettings& settings = storage.settings();
    std::vector<TextSelectionCustomToolConfig> normalized =
        normalizedCustomToolConfigs(settings.textSelectionCustomToolConfigs, settings.textSelectionCustomTools);
    if (normalized == settings.textSelectionCustomToolConfigs) return;
    storage.updateSettings([&](AppSettings& s) { s.textSelectionCustomToolConfigs = std::move(normalized); });
    storage.saveSettings();
}

void applyCustomTools(StorageManager& storage, const std::vector<TextSelectionToolboxItem>& tools) {
    const AppSettings& settings = storage.settings();
    const std::vector<std::string> oldIds = toolIdentifiers(settings.textSelectionCustomTools);
    const std::vector<std::string> newOrder = toolIdentifiers(tools);
    const std::set<std::string> oldSet(oldIds.begin(), oldIds.end());
    const std::set<std::string> newSet(newOrder.begin(), newOrder.end());
    std::set<std::string> added;
    std::set<std::string> removed;
    std::set_difference(newSet.begin(), newSet.end(), oldSet.begin(), oldSet.end(), std::inserter(added, added.end()));
    std::set_difference(oldSet.begin(), oldSet.end(), newSet.begin(), newSet.end(),
                        std::inserter(removed, removed.end()));

    std::vector<TextSelectionCustomToolConfig> configs =
        normalizedCustomToolConfigs(settings.textSelectionCustomToolConfigs, tools);
    if (!added.empty() || !removed.empty()) {
        for (TextSelectionCustomToolConfig& config : configs) {
            std::set<std::string> enabled(config.enabledToolIDs.begin(), config.enabledToolIDs.end());
            for (const std::string& id : removed) enabled.erase(id);
            enabled.insert(added.begin(), added.end());
            config.enabledToolIDs = inOrder(newOrder, enabled);
        }
    }
    storage.updateSettings([&](AppSettings& s) { s.textSelectionCustomTools = tools; });
    storage.updateSettings([&](AppSettings& s) { s.textSelectionCustomToolConfigs = std::move(configs); });
    storage.saveSettings();
}

Json toJSON(const TextSelectionToolboxItem& item) {
    return Json{{"id", item.id},         {"title", item.title}, {"badgeSymbol", item.badgeSymbol},
                {"prompt", item.prompt}, {"tags", item.tags},   {"useProfileStyle", item.useProfileStyle}};
}

Json toJSON(const TextSelectionCustomToolConfig& config) {
    return Json{{"id", config.id}, {"scenario", rawValue(config.scenario)}, {"enabledToolIDs", config.enabledToolIDs}};
}

Json toJSON(const TextSelectionSystemToolConfig& config) {
    return Json{{"id", config.id}, {"scenario", rawValue(config.scenario)}, {"enabledTools", config.enabledTools}};
}

Json toJSON(const TextSelectionPresetOverride& override_) {
    return Json{{"id", override_.id}, {"title", override_.title}, {"prompt", override_.prompt},
                {"enabled", override_.enabled}};
}

std::optional<TextSelectionToolboxItem> textSelectionToolboxItemFromJSON(const Json& value) {
    std::optional<std::string> id = json_fields::getUuid(value, "id");
    if (!id) return std::nullopt;
    return TextSelectionToolboxItem{
        .id = std::move(*id),
        .title = getString(value, "title", ""),
        .badgeSymbol = getString(value, "badgeSymbol", ""),
        .prompt = getString(value, "prompt", ""),
        .tags = json_fields::getStringList(value, "tags").value_or(std::vector<std::string>{}),
        .useProfileStyle = getBool(value, "useProfileStyle", false),
    };
}

std::optional<TextSelectionCustomToolConfig> textSelectionCustomToolConfigFromJSON(const Json& value) {
    std::optional<std::string> id = json_fields::getUuid(value, "id");
    const std::optional<TextSelectionScenario> scenario = getScenario(value);
    if (!id || !scenario) return std::nullopt;
    return TextSelectionCustomToolConfig{
        .id = std::move(*id),
        .scenario = *scenario,
        .enabledToolIDs = json_fields::getUuidList(value, "enabledToolIDs").value_or(std::vector<std::string>{}),
    };
}

std::optional<TextSelectionSystemToolConfig> textSelectionSystemToolConfigFromJSON(const Json& value) {
    std::optional<std::string> id = json_fields::getUuid(value, "id");
    const std::optional<TextSelectionScenario> scenario = getScenario(value);
    if (!id || !scenario) return std::nullopt;
    return TextSelectionSystemToolConfig{
        .id = std::move(*id),
        .scenario = *scenario,
        .enabledTools = json_fields::getStringList(value, "enabledTools").value_or(std::vector<std::string>{}),
    };
}

std::optional<TextSelectionPresetOverride> textSelectionPresetOverrideFromJSON(const Json& value) {
    std::optional<std::string> id = getString(value, "id");
    if (!id) return std::nullopt;
    return TextSelectionPresetOverride{
        .id = std::move(*id),
        .title = getString(value, "title", ""),
        .prompt = getString(value, "prompt", ""),
        .enabled = getBool(value, "enabled", true),
    };
}

}  // namespace corvanta
