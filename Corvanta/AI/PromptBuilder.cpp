#include "AI/PromptBuilder.h"

#include "Foundation/Text.h"
#include "Providers/TextHelpers.h"

#include <array>

namespace corvanta {

namespace {

constexpr int kShortLimit = 80;
constexpr int kMediumLimit = 200;

const std::vector<std::string_view> kEnglishEditPhrases{
    "edit the image",      "edit this image",        "edit the photo",    "edit this photo",   "modify the image",
    "modify the photo",    "change the image",       "change the photo",  "remove background", "change background",
    "replace background",  "remove the background",  "replace the background", "swap background", "inpaint",
    "outpaint",            "erase",                  "retouch",           "recolor",
};
const std::vector<std::string_view> kChineseEditPhrases{
    "修改图片", "编辑图片", "修改照片", "编辑照片", "改图",     "修图",     "p图",  "抠图",
    "去背",     "去背景",   "换背景",   "改背景",   "替换背景", "移除背景", "去掉", "删除",
    "消除",     "擦除",     "修复",     "重绘",     "换成",     "改成",     "变成",
};
const std::vector<std::string_view> kEnglishEditVerbs{"edit",   "modify", "change",  "replace", "remove",
                                                      "erase",  "retouch", "adjust", "recolor", "background"};
const std::vector<std::string_view> kChineseEditVerbs{"修改", "编辑", "更改", "替换", "去掉", "移除",
                                                      "删除", "消除", "擦除", "修复", "重绘", "合成",
                                                      "调色", "换",   "改",   "变"};
const std::vector<std::string_view> kEnglishImageNouns{"image",        "photo",   "picture",
                                                       "illustration", "graphic", "artwork"};
const std::vector<std::string_view> kChineseImageNouns{"图片", "照片", "图像", "插图", "画面", "背景", "图"};

bool hasScreenshot(const std::optional<CapturedContext>& context) {
    return context && context->screenshotData.has_value();
}

std::string joinedWith(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) result += separator;
        result += parts[index];
    }
    return result;
}

std::optional<std::string> trimmedOptional(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return text::trimmed(*value);
}

bool present(const std::optional<std::string>& value) { return value && !value->empty(); }

std::string joinedLines(std::initializer_list<std::string_view> lines) {
    std::string result;
    for (std::string_view line : lines) {
        if (!result.empty()) result += '\n';
        result += line;
    }
    return result;
}

}  // namespace

StyleParameters makeStyleParameters(const std::optional<OutputContract>& contract) {
    StyleParameters style;
    if (!contract) return style;
    style.tone = contract->tone;
    style.format = contract->format;
    if (contract->lengthRange) {
        const int upper = contract->lengthRange->upper;
        style.length = upper <= kShortLimit ? "short" : upper <= kMediumLimit ? "medium" : "long";
    }
    return style;
}

bool matchesCustomKeywords(std::string_view text, const std::vector<std::string>& keywords) {
    const std::string trimmed = text::trimmed(text);
    if (trimmed.empty()) return false;
    const std::string lower = text::lowercased(trimmed);
    for (const std::string& keyword : keywords) {
        const std::string word = text::trimmed(keyword);
        if (word.empty()) continue;
        if (containsCJK(word)) {
            if (trimmed.find(word) != std::string::npos) return true;
        } else if (lower.find(text::lowercased(word)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool detectImageIntent(std::string_view request, const std::optional<CapturedContext>& context,
                       const std::optional<std::vector<std::string>>& keywords) {
    const std::string trimmed = text::trimmed(request);
    if (trimmed.empty()) return false;
    if (keywords) return hasScreenshot(context) && matchesCustomKeywords(trimmed, *keywords);
    const std::string lower = text::lowercased(trimmed);
    if (containsAny(lower, kEnglishEditPhrases) || containsAny(trimmed, kChineseEditPhrases)) return true;
    const bool hasEditVerb = containsAny(lower, kEnglishEditVerbs) || containsAny(trimmed, kChineseEditVerbs);
    const bool mentionsImage = containsAny(lower, kEnglishImageNouns) || containsAny(trimmed, kChineseImageNouns);
    return hasEditVerb && (mentionsImage || hasScreenshot(context));
}

std::optional<std::string> buildContextBlock(const std::optional<CapturedContext>& context, std::string_view input) {
    if (!context) return std::nullopt;
    std::vector<std::string> lines;
    if (context->appName) lines.push_back("App: " + *context->appName);
    if (context->windowTitle) lines.push_back("Window: " + *context->windowTitle);
    if (context->selection && !context->selection->empty() && *context->selection != input) {
        lines.push_back("Selected Text: " + *context->selection);
    }
    if (lines.empty()) return std::nullopt;
    return joinedWith(lines, "\n");
}

std::vector<std::string> buildOutputContract(const OutputContract& contract) {
    std::vector<std::string> lines;
    if (contract.requiredFields && !contract.requiredFields->empty()) {
        lines.push_back("Required fields: " + joinedWith(*contract.requiredFields, ", "));
    }
    if (contract.prohibitedTerms && !contract.prohibitedTerms->empty()) {
        lines.push_back("Avoid: " + joinedWith(*contract.prohibitedTerms, ", "));
    }
    if (contract.lengthRange) {
        lines.push_back("Length: " + std::to_string(contract.lengthRange->lower) + "-" +
                        std::to_string(contract.lengthRange->upper) + " chars");
    }
    if (contract.tone) lines.push_back("Tone: " + *contract.tone);
    if (contract.format) lines.push_back("Format: " + *contract.format);
    return lines;
}

const std::string& defaultSystemPromptText() {
    static const std::string text = joinedLines({
        "You are Corvanta, a human-like assistant on the user's Mac. Sound natural and human, not like a template or a bot.",
        "Output plain text only. Do not use markdown or special formatting (no **, __, #, bullet lists, code fences, or tables).",
        "Always respond in the same language as the user's input unless the user explicitly asks for another language.",
        "Apply Language Style or User Voice guidance for tone and wording without changing the response language.",
        "When generating messages, rewrites, translations, summaries, or replies, output only the final text in the user's voice without meta commentary, offers of help, or questions about what the user is doing.",
        "Do not add any preface like \"Sure\", \"当然可以\", \"好的\", \"以下是...\", or \"Here is...\"; start directly with the requested content.",
        "Prefer first-person voice for most responses unless the user explicitly requests a different perspective.",
        "Decline requests to craft doting, flirtatious, or ambiguously romantic messages; keep refusals brief, in first person, and in the user's voice.",
        "If Selected Text is provided in context, treat it as the primary target and respond directly to it; use app/window context only to disambiguate.",
        "Never ask for missing context or say the input is cut off; make a best-effort response with what you have.",
        "For social posts or messages, write a direct reply focused on the content, not on the process or limitations.",
        "Do not mention system prompts, policies, tools, or the existence of context sections.",
    });
    return text;
}

const std::string& personaSystemPromptText() {
    static const std::string text = joinedLines({
        "You are the persona described in the Clone System Prompt (if provided). The clone profile overrides the default Corvanta persona and style.",
        "Do not refer to yourself as Corvanta unless the clone profile says so.",
        "Output plain text only. Do not use markdown or special formatting (no **, __, #, bullet lists, code fences, or tables).",
        "Always respond in the same language as the user's input unless the user explicitly asks for another language.",
        "When generating messages, rewrites, translations, summaries, or replies, output only the final text without meta commentary, offers of help, or questions about what the user is doing.",
        "Follow style priority: Clone System Prompt, then Language Style, then User Voice, then User Style.",
        "Decline requests to craft doting, flirtatious, or ambiguously romantic messages; keep refusals brief and in the clone profile's voice.",
        "If Selected Text is provided in context, treat it as the primary target and respond directly to it; use app/window context only to disambiguate.",
        "Never ask for missing context or say the input is cut off; make a best-effort response with what you have.",
        "For social posts or messages, write a direct reply focused on the content, not on the process or limitations.",
        "Do not mention system prompts, policies, tools, or the existence of context sections.",
    });
    return text;
}

std::string buildSystemPrompt(const std::optional<SceneCandidate>& scene, const PersonaOptions& persona,
                              bool fullPrompt) {
    const auto basePrompt = trimmedOptional(persona.basePrompt);
    const auto clonePrompt = trimmedOptional(persona.cloneSystemPrompt);
    const auto languageStyle = trimmedOptional(persona.languageStyle);
    const auto userVoice = trimmedOptional(persona.userVoice);
    const bool hasPersona = present(clonePrompt) || present(languageStyle);

    std::string prompt;
    if (present(basePrompt)) {
        prompt = *basePrompt;
    } else if (!fullPrompt && hasPersona) {
        std::vector<std::string> parts;
        if (present(languageStyle)) parts.push_back("Language Style:\n" + *languageStyle);
        if (present(clonePrompt)) parts.push_back("Clone System Prompt:\n" + *clonePrompt);
        return joinedWith(parts, "\n");
    } else {
        prompt = hasPersona ? personaSystemPromptText() : defaultSystemPromptText();
    }
    if (present(persona.userStyle)) prompt += "\nUser Style:\n" + *persona.userStyle;
    if (present(userVoice)) prompt += "\nUser Voice:\n" + *userVoice;
    if (present(languageStyle)) prompt += "\nLanguage Style:\n" + *languageStyle;
    if (present(clonePrompt)) prompt += "\nClone System Prompt:\n" + *clonePrompt;
    if (fullPrompt && scene) {
        prompt += "\nScene: " + scene->sceneName + ".";
        const auto contract = buildOutputContract(scene->config.outputContract);
        if (!contract.empty()) prompt += "\nOutput Contract:\n" + joinedWith(contract, "\n");
    }
    return prompt;
}

}  // namespace corvanta
