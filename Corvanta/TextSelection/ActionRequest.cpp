#include "TextSelection/ActionRequest.h"

#include "Foundation/Text.h"

namespace corvanta {

namespace {

bool isTranslate(const TextSelectionAction& action) {
    return action.presetAction() == TextSelectionPresetAction::translate;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

OutputLanguage appOutputLanguage(AppLanguage language) {
    switch (language) {
        case AppLanguage::en: return {"en_US", "English", true};
        case AppLanguage::zh: return {"zh_CN", "Simplified Chinese", false};
        case AppLanguage::zhHant: return {"zh_Hant", "Traditional Chinese", false};
        case AppLanguage::ja: return {"ja_JP", "Japanese", false};
        case AppLanguage::ko: return {"ko_KR", "Korean", false};
        case AppLanguage::es: return {"es_ES", "Spanish", false};
    }
    return {"en_US", "English", true};
}

OutputLanguage outputLanguage(const TextSelectionAction& action, const AppSettings& settings) {
    if (!isTranslate(action)) return appOutputLanguage(effectiveLanguageOrEnglish(settings));
    std::string identifier = resolvedTranslateTarget(settings.textSelectionTranslateTarget);
    std::string name = englishLanguageName(identifier);
    const bool english = text::lowercased(identifier).starts_with("en");
    return {std::move(identifier), std::move(name), english};
}

std::string actionInstruction(const TextSelectionAction& action, bool isEnglish, std::string_view languageName) {
    if (!isTranslate(action)) return action.prompt(isEnglish);
    std::string instruction =
        "Translate the selected text into " + std::string(languageName) + ". Output only the translation.";
    if (const auto& override_ = *action.presetOverride()) {
        const std::string extra = text::trimmed(override_->prompt);
        if (!extra.empty()) instruction += "\n" + extra;
    }
    return instruction;
}

std::optional<std::string> languageInstruction(const TextSelectionAction& action, std::string_view languageName,
                                               bool outputIsEnglish) {
    if (isTranslate(action) || outputIsEnglish) return std::nullopt;
    return "Respond in " + std::string(languageName) + ".";
}

std::string fillToolTemplate(std::string_view toolTemplate, std::string_view selection) {
    const std::string filled = text::trimmed(toolTemplate);
    const std::string trimmedSelection = text::trimmed(selection);
    if (contains(filled, "{{text}}")) return text::replacingAll(filled, "{{text}}", trimmedSelection);
    if (contains(filled, "{text}")) return text::replacingAll(filled, "{text}", trimmedSelection);
    return filled;
}

std::string appendLine(std::string_view first, std::string_view second) {
    const std::string a = text::trimmed(first);
    const std::string b = text::trimmed(second);
    if (b.empty()) return a;
    if (a.empty()) return b;
    return a + "\n" + b;
}

ActionRequestParts actionRequestParts(const TextSelectionAction& action, std::string_view selection,
                                      const AppSettings& settings) {
    const bool englishInterface = isEnglishInterface(settings);
    const OutputLanguage language = outputLanguage(action, settings);
    const std::string actionText = actionInstruction(action, englishInterface, language.name);

    ActionRequestParts parts;
    if (const TextSelectionToolboxItem* tool = action.customTool()) {
        parts.persona = tool->useProfileStyle;
        const std::string templateText = text::trimmed(actionText);
        if (templateText.empty()) {
            parts.input = std::string(selection);
        } else if (contains(templateText, "{{text}}") || contains(templateText, "{text}")) {
            parts.input = fillToolTemplate(templateText, selection);
        } else {
            parts.input = std::string(selection);
            parts.instruction = templateText;
        }
    } else {
        parts.input = actionText;
    }
    if (const auto languageLine = languageInstruction(action, language.name, language.isEnglish)) {
        if (parts.instruction) {
            parts.instruction = appendLine(*parts.instruction, *languageLine);
        } else {
            parts.input = appendLine(parts.input, *languageLine);
        }
    }
    return parts;
}

}  // namespace corvanta
