#include "AI/ToolPromptSuggestion.h"

#include "AI/WrenfoldAIService.h"
#include "Foundation/Text.h"
#include "Providers/ModelReplyJSON.h"
#include "Providers/PollinationsService.h"
#include "Providers/TextHelpers.h"

#include <exception>

namespace corvanta {

namespace {

using Words = std::vector<std::string_view>;

struct CategoryKeywords {
    ToolPromptCategory category;
    Words english;
    Words chinese;
};

// Tested from top to bottom; the first row with a hit decides.
const std::vector<CategoryKeywords>& categoryKeywords() {
    using C = ToolPromptCategory;
    static const std::vector<CategoryKeywords> rows{
        {C::translate, {"translate", "translation", "translator"}, {"翻译", "译"}},
        {C::rewrite,
         {"rewrite", "rephrase", "paraphrase", "polish", "revise", "edit", "improve"},
         {"改写", "润色", "重写", "优化", "精简", "简化", "润饰"}},
        {C::summarize,
         {"summarize", "summary", "tldr", "outline", "abstract"},
         {"总结", "概括", "摘要", "提炼", "要点"}},
        {C::reply, {"reply", "respond", "response", "answer"}, {"回复", "回应", "答复", "回信"}},
        {C::analyze,
         {"analyze", "analysis", "explain", "interpret", "explanation"},
         {"分析", "解读", "解释", "剖析"}},
        {C::critique,
         {"critique", "review", "evaluate", "assessment", "feedback"},
         {"评价", "评测", "点评", "评审", "评论", "批评"}},
        {C::brainstorm,
         {"brainstorm", "ideas", "ideation", "concepts"},
         {"头脑风暴", "点子", "想法", "创意", "方案", "建议"}},
        {C::tone,
         {"sarcastic", "snark", "roast", "sassy", "witty", "humor", "funny", "ironic", "tone", "style"},
         {"阴阳", "阴阳怪气", "讽刺", "嘲讽", "吐槽", "毒舌", "调侃", "幽默", "搞笑", "犀利", "风格", "语气", "俏皮",
          "可爱", "正式", "专业", "口语", "文艺"}},
    };
    return rows;
}

struct CategoryTexts {
    std::string_view englishHint;
    std::string_view chineseHint;
    std::string_view englishDefault;  // empty for the categories whose default names the tool
    std::string_view chineseDefault;
};

CategoryTexts categoryTexts(ToolPromptCategory category) {
    using C = ToolPromptCategory;
    switch (category) {
        case C::translate:
            return {"translation; output only the translation", "翻译；只输出译文",
                    "Translate the selected text into English. Output only the translation.",
                    "将选中的文本翻译成中文，只输出译文。"};
        case C::rewrite:
            return {"rewrite; output only the rewritten text", "改写；只输出改写后的文本",
                    "Rewrite the selected text for clarity and concision. Output only the rewritten text.",
                    "请改写选中的文本，使表达更清晰简洁，只输出改写后的文本。"};
        case C::summarize:
            return {"summarize; output a concise summary", "总结；输出简洁摘要",
                    "Summarize the selected text concisely. Output only the summary.",
                    "请简要总结选中的文本，只输出摘要。"};
        case C::reply:
            return {"reply; output a direct reply message", "回复；输出直接回复文本",
                    "Write a direct reply to the selected text. Output only the reply.",
                    "请根据选中的内容生成直接回复，只输出回复正文。"};
        case C::analyze:
            return {"analysis; provide interpretation or explanation", "分析；提供解读或解释",
                    "Analyze the selected text and explain the key points clearly.",
                    "请分析选中的文本并清晰说明关键点。"};
        case C::critique:
            return {"critique; provide constructive feedback", "点评；提供建设性评价",
                    "Provide constructive critique of the selected text. Be specific and actionable.",
                    "请对选中的文本给出建设性点评，具体且可执行。"};
        case C::brainstorm:
            return {"brainstorm; output a list of ideas", "头脑风暴；输出点子列表",
                    "Brainstorm a short list of ideas based on the selected text.",
                    "请基于选中的文本给出一组点子列表。"};
        case C::tone:
            return {"tone/style; respond in that tone without analysis", "语气/风格；用该风格回复，不做分析", {}, {}};
        case C::general:
            break;
    }
    return {"general; respond directly to the selected text", "通用；直接回应选中文本", {}, {}};
}

constexpr std::string_view kSystemPrompt =
    "You create high-quality SYSTEM prompts for Corvanta text-selection tools.\n"
    "The tool prompt defines how the assistant responds to selected text.\n"
    "\n"
    "Return JSON only:\n"
    "{\"title\":\"...\",\"prompt\":\"...\"}\n"
    "\n"
    "Guidance:\n"
    "- Use the same language as the tool name.\n"
    "- Title should be the tool name or a concise refinement.\n"
    "- Prompt can be as long and detailed as needed, but avoid vague filler.\n"
    "- Include role, goals, tone, rules, and output format when helpful.\n"
    "- Keep the prompt self-contained; do not mention JSON or internal policies.\n"
    "- Default to direct response or rewrite, not analysis, unless the tool name explicitly asks for "
    "analysis/critique/explanation.\n"
    "- If the tool name implies a tone/style, focus on that tone and avoid analysis.";

constexpr std::string_view kInvalidReply = "Invalid tool prompt response";
constexpr std::string_view kCategoryMismatch = "Tool prompt does not match category";

// The first of the keys whose value is a non-blank string, trimmed; else the empty text.
std::string firstTrimmedString(const Json& object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (std::optional<std::string> value = trimmedNonEmptyString(findMember(object, key))) return *value;
    }
    return {};
}

}  // namespace

ToolPromptCategory detectToolCategory(std::string_view toolName) {
    const std::string lower = text::lowercased(toolName);
    for (const CategoryKeywords& row : categoryKeywords()) {
        if (containsAny(lower, row.english) || containsAny(toolName, row.chinese)) return row.category;
    }
    return ToolPromptCategory::general;
}

std::string_view toolCategoryHint(bool isEnglish, ToolPromptCategory category) {
    const CategoryTexts texts = categoryTexts(category);
    return isEnglish ? texts.englishHint : texts.chineseHint;
}

std::string defaultToolPrompt(std::string_view toolName, ToolPromptCategory category, bool isEnglish) {
    const std::string name(toolName);
    if (category == ToolPromptCategory::tone) {
        return isEnglish ? "Respond to the selected text in a " + name + " tone. Output only the response text."
                         : "请用「" + name + "」的语气回复选中的文本，只输出回复正文。";
    }
    if (category == ToolPromptCategory::general) {
        return isEnglish ? "You are a helpful assistant focused on " + name +
                               ". Respond directly to the user's selected text."
                         : "你是一个专注于" + name + "的助手，直接根据用户选中的文本进行回复。";
    }
    const CategoryTexts texts = categoryTexts(category);
    return std::string(isEnglish ? texts.englishDefault : texts.chineseDefault);
}

bool promptMatchesCategory(std::string_view prompt, ToolPromptCategory category) {
    using C = ToolPromptCategory;
    const std::string lower = text::lowercased(prompt);
    switch (category) {
        case C::translate: return containsAny(lower, {"translate", "translation", "翻译", "译文"});
        case C::rewrite:
            return containsAny(lower, {"rewrite", "rephrase", "paraphrase", "polish", "改写", "润色", "重写", "优化"});
        case C::summarize: return containsAny(lower, {"summarize", "summary", "摘要", "总结", "概括", "提炼"});
        case C::reply: return containsAny(lower, {"reply", "respond", "response", "回应", "回复", "答复"});
        case C::tone:
            return !containsAny(lower, {"analyze", "analysis", "explain", "interpret", "interpretation", "critique",
                                        "review", "分析", "解读", "解释", "剖析", "点评", "评审", "评论"});
        case C::analyze:
        case C::critique:
        case C::brainstorm:
        case C::general: return true;
    }
    return true;
}

std::optional<std::pair<std::string, std::string>> parseToolPromptReply(std::string_view reply) {
    const std::optional<Json> object = parseJSONCandidates(reply, parseJSONDictionaryValue);
    if (!object) return std::nullopt;
    std::string title = firstTrimmedString(*object, {"title", "name"});
    std::string prompt = firstTrimmedString(*object, {"prompt", "system_prompt", "systemPrompt", "instruction"});
    if (title.empty() && prompt.empty()) return std::nullopt;
    return std::make_pair(std::move(title), std::move(prompt));
}

std::string_view toolPromptSystemPrompt() { return kSystemPrompt; }

const std::vector<PollinationsModel>& toolPromptModelOrder() {
    using M = PollinationsModel;
    static const std::vector<M> order{M::openai, M::gemini, M::deepseek, M::mistral,
                                      M::glmTextFlash, M::openaiFast, M::novaFast};
    return order;
}

ToolPromptSuggestion suggestToolPrompt(const PollinationsService& gateway, std::string_view toolName, bool isEnglish,
                                       std::stop_token stop) {
    const std::string name = text::trimmed(toolName);
    if (name.empty()) throw ProcessingError::emptyInput();
    const ToolPromptCategory category = detectToolCategory(name);
    const ChatPrompt request{std::string(kSystemPrompt),
                             "Tool name: " + name + "\nCategory hint: " + std::string(toolCategoryHint(isEnglish, category)),
                             2000, 0.4f};

    std::exception_ptr lastFailure;
    for (const PollinationsModel model : toolPromptModelOrder()) {
        std::string reply;
        try {
            reply = gateway.requestText(model, request, std::nullopt, true, stop);
        } catch (const PollinationsError& error) {
            if (error.isCancellation()) throw;
            lastFailure = std::current_exception();
            continue;
        }
        const auto parsed = parseToolPromptReply(reply);
        if (!parsed) {
            lastFailure = std::make_exception_ptr(ProcessingError::generationFailed(std::string(kInvalidReply)));
            continue;
        }
        const std::string prompt = text::trimmed(parsed->second);
        if (prompt.empty()) return {name, defaultToolPrompt(name, category, isEnglish)};
        if (!promptMatchesCategory(prompt, category)) {
            lastFailure = std::make_exception_ptr(ProcessingError::generationFailed(std::string(kCategoryMismatch)));
            continue;
        }
        return {name, prompt};
    }
    std::rethrow_exception(lastFailure);
}

}  // namespace corvanta
