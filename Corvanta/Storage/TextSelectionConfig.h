#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Json.h"

// The stored configuration of the text-selection toolbox: the user's custom tools, which custom
// and built-in tools each scenario offers, and the overrides of the built-in actions.
namespace corvanta {

class StorageManager;

// The kind of application text was selected in; raw value = case name.
enum class TextSelectionScenario { general, chat, email, code, browser, notes };

inline constexpr std::array<TextSelectionScenario, 6> kAllTextSelectionScenarios = {
    TextSelectionScenario::general, TextSelectionScenario::chat,    TextSelectionScenario::email,
    TextSelectionScenario::code,    TextSelectionScenario::browser, TextSelectionScenario::notes};

std::string_view rawValue(TextSelectionScenario scenario);
std::optional<TextSelectionScenario> textSelectionScenarioFromRawValue(std::string_view raw);

// "General", "Chat", … when isEnglish, else "通用", "聊天", ….
std::string_view displayName(TextSelectionScenario scenario, bool isEnglish);

// The built-in toolbox actions; raw value = case name. Their titles, prompts and symbols belong to
// the toolbox; the settings only store their raw values.
enum class TextSelectionPresetAction { explain, rewrite, translate, reply, image };

inline constexpr std::array<TextSelectionPresetAction, 5> kAllTextSelectionPresetActions = {
    TextSelectionPresetAction::explain, TextSelectionPresetAction::rewrite, TextSelectionPresetAction::translate,
    TextSelectionPresetAction::reply, TextSelectionPresetAction::image};

std::string_view rawValue(TextSelectionPresetAction action);
// Exact, case-sensitive raw value; anything else gives nullopt.
std::optional<TextSelectionPresetAction> textSelectionPresetActionFromRawValue(std::string_view raw);

// One custom tool of the user.
struct TextSelectionToolboxItem {
    std::string id;  // UUID
    std::string title;
    std::string badgeSymbol;
    std::string prompt;
    std::vector<std::string> tags;
    bool useProfileStyle = false;

    // The first two characters of badgeSymbol trimmed; nullopt when that is empty.
    std::optional<std::string> badgeText() const;

    friend bool operator==(const TextSelectionToolboxItem&, const TextSelectionToolboxItem&) = default;
};

// Hashes id, title, badgeSymbol, prompt, the tag count and each tag, then useProfileStyle.
std::size_t hashValue(const TextSelectionToolboxItem& item);

// The custom tools switched on in one scenario; the toolbox uses the first record of a scenario.
struct TextSelectionCustomToolConfig {
    std::string id;  // UUID
    TextSelectionScenario scenario = TextSelectionScenario::general;
    std::vector<std::string> enabledToolIDs;  // UUIDs of TextSelectionToolboxItem

    friend bool operator==(const TextSelectionCustomToolConfig&, const TextSelectionCustomToolConfig&) = default;
};

// The built-in tools switched on in one scenario; the toolbox uses the first record of a scenario.
struct TextSelectionSystemToolConfig {
    std::string id;  // UUID
    TextSelectionScenario scenario = TextSelectionScenario::general;
    std::vector<std::string> enabledTools;  // raw values of TextSelectionPresetAction

    friend bool operator==(const TextSelectionSystemToolConfig&, const TextSelectionSystemToolConfig&) = default;
};

// The user's override of a built-in action.
struct TextSelectionPresetOverride {
    std::string id;
    std::string title;
    std::string prompt;
    bool enabled = true;

    friend bool operator==(const TextSelectionPresetOverride&, const TextSelectionPresetOverride&) = default;
};

// The built-in tools a scenario offers when nothing is stored: general, code, browser: explain,
// rewrite, translate; chat: reply, rewrite, translate, explain, image; email: reply, rewrite,
// translate; notes: explain, rewrite, translate, image.
std::vector<std::string> defaultEnabledSystemTools(TextSelectionScenario scenario);

// The first configuration of `scenario` among `configs`; null when it has none.
template <class Config>
const Config* firstConfigOf(const std::vector<Config>& configs, TextSelectionScenario scenario) {
    for (const Config& config : configs) {
        if (config.scenario == scenario) return &config;
    }
    return nullptr;
}

// The tools' identifiers, in the tools' order.
std::vector<std::string> toolIdentifiers(const std::vector<TextSelectionToolboxItem>& tools);

// The identifiers of `order` that `enabled` holds, in the order of `order`, each once.
std::vector<std::string> inOrder(const std::vector<std::string>& order, const std::set<std::string>& enabled);

// One configuration per scenario, in scenario order, each with a new UUID: the default built-in
// tools, and no custom tools.
std::vector<TextSelectionSystemToolConfig> defaultSystemToolConfigs();
std::vector<TextSelectionCustomToolConfig> defaultCustomToolConfigs();

// Exactly one configuration per scenario, in scenario order: the first stored configuration of a
// scenario keeps its id, its enabled tools restricted to the built-in action ids (stored order,
// repeats dropped); a scenario without one gets a new configuration with its default tools.
std::vector<TextSelectionSystemToolConfig> normalizedSystemTools(
    const std::vector<TextSelectionSystemToolConfig>& configs);

// The built-in actions each scenario section of the settings page offers: general, email, code,
// browser: explain, rewrite, translate, reply (email: reply first); chat: reply, rewrite, translate,
// explain, image; notes: explain, rewrite, translate, reply, image.
std::vector<TextSelectionPresetAction> defaultPresetActions(TextSelectionScenario scenario);

// Exactly one custom-tool configuration per scenario, in scenario order: the first stored
// configuration of a scenario keeps its id, its enabled tools restricted to the current tools in
// the tools' order (repeats and deleted tools dropped); a scenario without one gets a new
// configuration enabling every tool.
std::vector<TextSelectionCustomToolConfig> normalizedCustomToolConfigs(
    const std::vector<TextSelectionCustomToolConfig>& configs, const std::vector<TextSelectionToolboxItem>& tools);

// Brings the stored custom-tool configurations in line with the stored tools. When they already
// are, nothing is published or saved; otherwise the configurations are replaced and saved.
void syncCustomToolConfigs(StorageManager& storage);

// Stores an edited tool list: a new tool becomes enabled in every scenario, a deleted one leaves
// every scenario, and enabled tools follow the list's order. Publishes the tools, then the
// configurations, then saves once.
void applyCustomTools(StorageManager& storage, const std::vector<TextSelectionToolboxItem>& tools);

// JSON forms (members named as the fields, scenario as its raw value). Decoders return nullopt for
// an element without a valid "id" (or, for the scenario configurations, an unknown "scenario");
// other members fall back to their defaults when missing or mistyped.
Json toJSON(const TextSelectionToolboxItem& item);
Json toJSON(const TextSelectionCustomToolConfig& config);
Json toJSON(const TextSelectionSystemToolConfig& config);
Json toJSON(const TextSelectionPresetOverride& override_);
std::optional<TextSelectionToolboxItem> textSelectionToolboxItemFromJSON(const Json& value);
std::optional<TextSelectionCustomToolConfig> textSelectionCustomToolConfigFromJSON(const Json& value);
std::optional<TextSelectionSystemToolConfig> textSelectionSystemToolConfigFromJSON(const Json& value);
std::optional<TextSelectionPresetOverride> textSelectionPresetOverrideFromJSON(const Json& value);

}  // namespace corvanta

template <>
struct std::hash<corvanta::TextSelectionToolboxItem> {
    std::size_t operator()(const corvanta::TextSelectionToolboxItem& item) const {
        return corvanta::hashValue(item);
    }
};
