#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Storage/TextSelectionConfig.h"

// The vocabulary of the text-selection toolbox: the built-in actions with their fixed texts, the
// one action type the toolbox lists and runs, and how a selection's text was read.
namespace corvanta {

// "Explain" / "解释", ... : the English text when `isEnglish`, else the Chinese one.
std::string_view defaultTitle(TextSelectionPresetAction action, bool isEnglish);
std::string_view defaultPrompt(TextSelectionPresetAction action, bool isEnglish);
// The symbol name of the action's button ("lightbulb", "pencil", ...).
std::string_view symbolName(TextSelectionPresetAction action);

// A built-in action (optionally with the user's override) or one of the user's custom tools.
class TextSelectionAction {
public:
    struct Preset {
        TextSelectionPresetAction action = TextSelectionPresetAction::explain;
        std::optional<TextSelectionPresetOverride> override_;
        friend bool operator==(const Preset&, const Preset&) = default;
    };

    static TextSelectionAction preset(TextSelectionPresetAction action,
                                      std::optional<TextSelectionPresetOverride> override_ = std::nullopt) {
        return TextSelectionAction(Preset{action, std::move(override_)});
    }
    static TextSelectionAction custom(TextSelectionToolboxItem tool) { return TextSelectionAction(std::move(tool)); }

    bool isPreset() const { return std::holds_alternative<Preset>(value_); }
    // The preset's action; nullopt for a custom tool.
    std::optional<TextSelectionPresetAction> presetAction() const;
    const std::optional<TextSelectionPresetOverride>* presetOverride() const;
    // The custom tool; null for a preset.
    const TextSelectionToolboxItem* customTool() const { return std::get_if<TextSelectionToolboxItem>(&value_); }

    // "preset." + raw value, or the tool's UUID: unchanged by titles, prompts and overrides.
    std::string id() const;
    // The preset's symbol, "sparkles" for every custom tool.
    std::string_view symbolName() const;
    // The trimmed override or tool title when it is not blank, else the default ("Custom" /
    // "自定义" for a tool).
    std::string title(bool isEnglish) const;
    // The trimmed override prompt when not blank, else the default; a tool's prompt as stored.
    std::string prompt(bool isEnglish) const;

    friend bool operator==(const TextSelectionAction&, const TextSelectionAction&) = default;

private:
    explicit TextSelectionAction(std::variant<Preset, TextSelectionToolboxItem> value) : value_(std::move(value)) {}
    std::variant<Preset, TextSelectionToolboxItem> value_;
};

// Feeds the case tag, the raw value and the override (or the tool's own hash) into one value.
std::size_t hashValue(const TextSelectionAction& action);

// How a selection's text was read.
enum class SelectionSource { accessibility, clipboard };

// The notification other observers may follow: posted with {"isVisible": Bool} each time the
// toolbox's visibility changes.
inline constexpr std::string_view kTextSelectionOverlayVisibilityChanged =
    "ostaveil.textSelectionOverlayVisibilityChanged";

}  // namespace corvanta

template <>
struct std::hash<corvanta::TextSelectionAction> {
    std::size_t operator()(const corvanta::TextSelectionAction& action) const { return corvanta::hashValue(action); }
};
