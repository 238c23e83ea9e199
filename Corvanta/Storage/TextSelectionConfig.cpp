#include "Storage/TextSelectionConfig.h"

#include <algorithm>

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Storage/JsonFields.h"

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

template <class Config>
const Config* firstConfigOf(const std::vector<Config>& configs, TextSelectionScenario scenario) {
    const auto found = std::find_if(configs.begin(), configs.end(),
                                    [&](const Config& config) { return config.scenario == scenario; });
    return found == configs.end() ? nullptr : &*found;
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
