#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Storage/AppLanguage.h"
#include "Storage/AppSettings.h"
#include "TextSelection/TextSelectionAction.h"

// How a toolbox action becomes a request: the language the answer is wanted in, the request text
// (a preset's prompt, the translation target, or the user's tool template filled with the
// selection) and whether the persona settings apply. Pure functions of their arguments.
namespace corvanta {

struct OutputLanguage {
    std::string identifier;  // "en_US", "zh_CN", ...
    std::string name;        // English name for prompts: "English", "Simplified Chinese", ...
    bool isEnglish = true;

    friend bool operator==(const OutputLanguage&, const OutputLanguage&) = default;
};

// The answer's language for an interface language.
OutputLanguage appOutputLanguage(AppLanguage language);
// The translate preset answers in the configured target; every other action in the interface's.
OutputLanguage outputLanguage(const TextSelectionAction& action, const AppSettings& settings);

// The request text of an action: the translate instruction (plus a non-blank override prompt on
// its own line) or the action's prompt.
std::string actionInstruction(const TextSelectionAction& action, bool isEnglish, std::string_view languageName);
// "Respond in <name>." unless the action translates or the answer is English.
std::optional<std::string> languageInstruction(const TextSelectionAction& action, std::string_view languageName,
                                               bool outputIsEnglish);
// The trimmed template with every "{{text}}" (else every "{text}") replaced by the trimmed selection.
std::string fillToolTemplate(std::string_view toolTemplate, std::string_view selection);
// Both trimmed, joined by a line break when both are non-empty.
std::string appendLine(std::string_view first, std::string_view second);

// The input, the base-prompt instruction and the persona switch of one run.
struct ActionRequestParts {
    std::string input;
    std::optional<std::string> instruction;
    bool persona = true;

    friend bool operator==(const ActionRequestParts&, const ActionRequestParts&) = default;
};
ActionRequestParts actionRequestParts(const TextSelectionAction& action, std::string_view selection,
                                      const AppSettings& settings);

}  // namespace corvanta
