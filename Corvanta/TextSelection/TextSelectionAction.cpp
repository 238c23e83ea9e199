#include "TextSelection/TextSelectionAction.h"

#include <functional>

#include "Foundation/Text.h"

namespace corvanta {

namespace {

struct PresetTexts {
    std::string_view englishTitle;
    std::string_view chineseTitle;
    std::string_view symbol;
    std::string_view englishPrompt;
    std::string_view chinesePrompt;
};

const PresetTexts& textsOf(TextSelectionPresetAction action) {
    static const PresetTexts explain{"Explain", "解释", "lightbulb", "Explain the selected text clearly and briefly.",
                                     "请简明解释选中的文本。"};
    static const PresetTexts rewrite{
        "Rewrite", "改写", "pencil",
        "Rewrite the selected text for clarity and concision. Output only the rewritten text.",
        "请改写选中的文本，使表达更清晰简洁，只输出改写后的文本。"};
    static const PresetTexts translate{"Translate", "翻译", "character.book.closed",
                                       "Translate the selected text into English. Output only the translation.",
                                       "将选中的文本翻译成中文，只输出译文。"};
    static const PresetTexts reply{"Reply", "回复", "bubble.left.and.bubble.right",
                                   "Write a direct reply to the selected text. Output only the reply.",
                                   "请根据选中的内容生成直接回复，只输出回复正文。"};
    static const PresetTexts image{"Image", "生成图片", "photo.on.rectangle",
                                   "Generate an image based on the selected text.", "根据选中的文本生成一张图片。"};
    switch (action) {
        case TextSelectionPresetAction::explain: return explain;
        case TextSelectionPresetAction::rewrite: return rewrite;
        case TextSelectionPresetAction::translate: return translate;
        case TextSelectionPresetAction::reply: return reply;
        case TextSelectionPresetAction::image: return image;
    }
    return explain;
}

void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

std::string_view defaultTitle(TextSelectionPresetAction action, bool isEnglish) {
    return isEnglish ? textsOf(action).englishTitle : textsOf(action).chineseTitle;
}

std::string_view defaultPrompt(TextSelectionPresetAction action, bool isEnglish) {
    return isEnglish ? textsOf(action).englishPrompt : textsOf(action).chinesePrompt;
}

std::string_view symbolName(TextSelectionPresetAction action) { return textsOf(action).symbol; }

std::optional<TextSelectionPresetAction> TextSelectionAction::presetAction() const {
    if (const auto* preset = std::get_if<Preset>(&value_)) return preset->action;
    return std::nullopt;
}

const std::optional<TextSelectionPresetOverride>* TextSelectionAction::presetOverride() const {
    if (const auto* preset = std::get_if<Preset>(&value_)) return &preset->override_;
    return nullptr;
}

std::string TextSelectionAction::id() const {
    if (const auto* preset = std::get_if<Preset>(&value_)) return "preset." + std::string(rawValue(preset->action));
    return std::get<TextSelectionToolboxItem>(value_).id;
}

std::string_view TextSelectionAction::symbolName() const {
    if (const auto* preset = std::get_if<Preset>(&value_)) return corvanta::symbolName(preset->action);
    return "sparkles";
}

std::string TextSelectionAction::title(bool isEnglish) const {
    if (const auto* preset = std::get_if<Preset>(&value_)) {
        if (preset->override_) {
            std::string title = text::trimmed(preset->override_->title);
            if (!title.empty()) return title;
        }
        return std::string(defaultTitle(preset->action, isEnglish));
    }
    std::string title = text::trimmed(std::get<TextSelectionToolboxItem>(value_).title);
    if (!title.empty()) return title;
    return isEnglish ? "Custom" : "自定义";
}

std::string TextSelectionAction::prompt(bool isEnglish) const {
    if (const auto* preset = std::get_if<Preset>(&value_)) {
        if (preset->override_) {
            std::string prompt = text::trimmed(preset->override_->prompt);
            if (!prompt.empty()) return prompt;
        }
        return std::string(defaultPrompt(preset->action, isEnglish));
    }
    return std::get<TextSelectionToolboxItem>(value_).prompt;
}

std::size_t hashValue(const TextSelectionAction& action) {
    std::size_t seed = 0;
    const std::hash<std::string> hashText;
    if (const auto preset = action.presetAction()) {
        combine(seed, 0);
        combine(seed, hashText(std::string(rawValue(*preset))));
        const auto& override_ = *action.presetOverride();
        if (override_) {
            combine(seed, 1);
            combine(seed, hashText(override_->id));
            combine(seed, hashText(override_->title));
            combine(seed, hashText(override_->prompt));
            combine(seed, override_->enabled ? 1 : 0);
        } else {
            combine(seed, 0);
        }
        return seed;
    }
    combine(seed, 1);
    combine(seed, hashValue(*action.customTool()));
    return seed;
}

}  // namespace corvanta
