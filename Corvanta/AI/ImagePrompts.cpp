#include "AI/ImagePrompts.h"

#include "AI/ReplyCleanup.h"
#include "Foundation/Regex.h"
#include "Foundation/Text.h"
#include "Providers/ImageRequestDetection.h"
#include "Providers/ModelReplyJSON.h"
#include "Providers/PollinationsService.h"
#include "Providers/PromptOptimizers.h"
#include "Providers/TextHelpers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

namespace corvanta {

namespace {

constexpr int kVariantMaxTokens = 420;
constexpr float kVariantTemperature = 0.45f;
constexpr std::size_t kMinQuotedPromptLength = 12;

const std::vector<std::string_view> kQuoteCharacters{"\"", "'", "“", "”", "‘", "’"};
constexpr std::string_view kCutCharacters[] = {"。", "\n", "；", ";"};

constexpr std::array<std::string_view, 5> kEnglishVariations{
    "alternate composition, wide shot", "close-up focus, shallow depth of field", "soft lighting, airy mood",
    "dramatic lighting, high contrast", "low angle, cinematic framing",
};
constexpr std::array<std::string_view, 5> kChineseVariations{
    "不同构图，广角视角", "近景特写，浅景深", "柔和光线，清新氛围", "戏剧性光影，高对比", "低机位，电影感构图",
};

constexpr std::string_view kPromptListKeys[] = {"prompts", "variants", "options", "image_prompts", "imagePrompts"};

const std::optional<text::Regex>& labelPattern() {
    static const auto regex = text::Regex::tryCompile(
        R"((?i)(?:ai\s*prompt|image\s*prompt|prompt|提示词|ai提示词)\s*[:：]\s*([^\n]+))");
    return regex;
}

// The quotation marks that enclose a prompt, as opening and closing mark.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kQuotePairs{{
    {"“", "”"}, {"\"", "\""}, {"‘", "’"}, {"'", "'"},
}};
constexpr std::size_t kMinQuotedCodePoints = 6;

// Every quoted text of at least six code points between an opening mark and the next closing mark,
// from left to right, each search going on after the last closing mark (as the pattern
// "“([^”]{6,})”" finds them). The text is well-formed UTF-8. Opening marks up to the same closing
// mark hold ever fewer code points before it, so only the first of them is counted: one pass.
std::vector<std::string_view> quotedTexts(std::string_view text, std::string_view open, std::string_view close) {
    std::vector<std::string_view> quoted;
    std::size_t from = 0;
    while (true) {
        const std::size_t opening = text.find(open, from);
        if (opening == std::string_view::npos) break;
        const std::size_t start = opening + open.size();
        const std::size_t closing = text.find(close, start);
        if (closing == std::string_view::npos) break;
        const std::string_view inside = text.substr(start, closing - start);
        const auto codePoints = static_cast<std::size_t>(std::count_if(
            inside.begin(), inside.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        if (codePoints >= kMinQuotedCodePoints) {
            quoted.push_back(inside);
            from = closing + close.size();
        } else {
            // With the same mark for both ends, the closing mark may open the next quote.
            from = open == close ? closing : closing + close.size();
        }
    }
    return quoted;
}

const std::optional<text::Regex>& digitCountPattern() {
    static const auto regex = text::Regex::tryCompile(
        R"((?i)(\d{1,2})\s*(images?|pics?|pictures?|variations?|options?|versions?|张|幅|个|版|套))");
    return regex;
}

const std::optional<text::Regex>& chineseCountPattern() {
    static const auto regex = text::Regex::tryCompile(
        R"(([一二三四五六七八九十两]{1,3})\s*(张|幅|个|版|套|张图|幅图|张图片|张图像|张照片|张插画|张配图))");
    return regex;
}

std::optional<std::string> firstGroup(const std::optional<text::Regex>& pattern, std::string_view text) {
    if (!pattern) return std::nullopt;
    const auto match = pattern->firstMatch(text);
    if (!match || match->groups.empty() || !match->groups.front()) return std::nullopt;
    return match->groups.front()->text;
}

std::string trimQuotes(std::string_view text) { return trimmedOfPieces(text, kQuoteCharacters); }

std::optional<std::string> nonBlankTrimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = text::trimmed(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<int> numeralValue(char32_t c) {
    switch (c) {
        case U'零': return 0;
        case U'一': return 1;
        case U'二': case U'两': return 2;
        case U'三': return 3;
        case U'四': return 4;
        case U'五': return 5;
        case U'六': return 6;
        case U'七': return 7;
        case U'八': return 8;
        case U'九': return 9;
        default: return std::nullopt;
    }
}

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> points;
    text::forEachCodePoint(text, [&](std::int32_t c, std::size_t, std::size_t) {
        points.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    });
    return points;
}

std::vector<std::string> promptTexts(const OrderedJson& array) {
    std::vector<std::string> prompts;
    for (const OrderedJson& element : array) {
        if (auto text = promptText(element)) prompts.push_back(std::move(*text));
    }
    return prompts;
}

std::optional<std::vector<std::string>> promptListOf(std::string_view candidate) {
    if (const auto array = parseJSONArray(candidate)) {
        auto prompts = promptTexts(*array);
        if (!prompts.empty()) return prompts;
        return std::nullopt;
    }
    const auto object = parseJSONDictionary(candidate);
    if (!object) return std::nullopt;
    for (std::string_view key : kPromptListKeys) {
        const OrderedJson* list = findMember(*object, key);
        if (list == nullptr || !list->is_array()) continue;
        auto prompts = promptTexts(*list);
        if (!prompts.empty()) return prompts;
    }
    return std::nullopt;
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

std::string resolveImagePrompt(const PollinationsService& gateway, const AgenticAction& action,
                               std::string_view prompt, const std::optional<std::string>& lastText, bool enhance,
                               std::stop_token stop) {
    const bool priorText = nonBlankTrimmed(lastText).has_value();
    std::optional<std::string> explicitPrompt;
    if (priorText) {
        explicitPrompt = extractLabeledImagePrompt(lastText);
        if (!explicitPrompt) explicitPrompt = extractLabeledImagePrompt(std::string(prompt));
    } else {
        explicitPrompt = extractExplicitImagePrompt(std::string(prompt));
    }
    if (explicitPrompt) {
        std::string chosen = text::trimmed(*explicitPrompt);
        if (chosen.empty()) chosen = std::string(prompt);
        return safeImagePrompt(chosen);
    }

    const std::optional<std::string> imagePrompt = nonBlankTrimmed(action.imagePrompt);
    std::string result;
    if (enhance) {
        const std::string base = priorText ? *lastText : imagePrompt.value_or(std::string(prompt));
        result = text::trimmed(optimizeImagePrompt(promptOptimizer(gateway, stop), base, true));
        if (result.empty()) result = imagePrompt.value_or(std::string(prompt));
    } else {
        const std::string source = !priorText && imagePrompt ? *imagePrompt : std::string(prompt);
        result = text::trimmed(cleanImagePrompt(source));
        if (result.empty()) result = source;
    }
    return safeImagePrompt(result);
}

std::string imageVariantSystemPrompt(std::int64_t count) {
    return "You are an image prompt generator. Create " + decimal(count) +
           " distinct prompts based on the base prompt.\n"
           "Return JSON only: {\"prompts\":[\"...\"]}\n"
           "\n"
           "Rules:\n"
           "- Keep the same language as the base prompt.\n"
           "- Preserve the subject, style, and constraints.\n"
           "- Vary composition, camera, lighting, and environment details.\n"
           "- Each prompt must be concise and unique.\n"
           "- Do not include numbering or extra commentary.\n"
           "- Avoid quotes.";
}

std::string imageVariantUserPrompt(std::string_view collapsedBase, const AgenticAction& action, std::int64_t count) {
    std::string prompt = "Base prompt:\n" + std::string(collapsedBase);
    if (action.intent && !action.intent->empty()) prompt += "\nIntent: " + *action.intent;
    if (action.prompt && !action.prompt->empty()) prompt += "\nUser request:\n" + *action.prompt;
    return prompt + "\nCount: " + decimal(count);
}

std::vector<std::string> generateImagePromptVariants(const PollinationsService& gateway, std::string_view base,
                                                     const AgenticAction& action, std::int64_t count, bool enhance,
                                                     std::stop_token stop) {
    const std::string collapsed = collapseWhitespace(base);
    if (count < 2) return {collapsed.empty() ? std::string(base) : collapsed};
    if (!enhance) return fallbackPromptVariants(collapsed, count);

    std::string reply;
    try {
        const ChatPrompt request{imageVariantSystemPrompt(count), imageVariantUserPrompt(collapsed, action, count),
                                 kVariantMaxTokens, kVariantTemperature};
        reply = gateway.requestText(PollinationsModel::novaFast, request, std::nullopt, true, stop);
    } catch (const PollinationsError&) {
        return fallbackPromptVariants(collapsed, count);
    }
    const auto list = parsePromptList(reply);
    if (!list) return fallbackPromptVariants(collapsed, count);
    std::vector<std::string> unique = uniquePrompts(*list);
    const auto wanted = static_cast<std::size_t>(count);
    if (unique.size() >= wanted) {
        unique.resize(wanted);
        return unique;
    }
    if (unique.empty()) return fallbackPromptVariants(collapsed, count);
    const std::vector<std::string> fill = fallbackPromptVariants(collapsed, count);
    for (std::size_t index = 0; unique.size() < wanted; ++index) unique.push_back(fill[index % fill.size()]);
    return unique;
}

std::optional<std::int64_t> detectImageCount(const std::optional<std::string>& text) {
    const auto trimmed = nonBlankTrimmed(text);
    if (!trimmed) return std::nullopt;
    if (const auto digits = firstGroup(digitCountPattern(), *trimmed)) {
        std::int64_t value = 0;
        const char* last = digits->data() + digits->size();
        if (const auto [end, error] = std::from_chars(digits->data(), last, value); error == std::errc() && end == last) {
            return value;
        }
    }
    if (const auto numerals = firstGroup(chineseCountPattern(), *trimmed)) return chineseNumeralValue(*numerals);
    return std::nullopt;
}

std::string stripSafetySuffix(std::string_view text) {
    std::string result = text::trimmed(text);
    if (result.ends_with(kSafetySuffix)) result = text::trimmed(std::string_view(result).substr(0, result.size() - kSafetySuffix.size()));
    return result;
}

std::optional<std::string> extractExplicitImagePrompt(const std::optional<std::string>& text) {
    const auto trimmed = nonBlankTrimmed(text);
    if (!trimmed) return std::nullopt;
    if (auto quoted = extractQuotedPrompt(*trimmed)) return quoted;
    if (const auto labelled = firstGroup(labelPattern(), *trimmed)) return cleanExplicitPrompt(*labelled);
    return std::nullopt;
}

std::optional<std::string> extractLabeledImagePrompt(const std::optional<std::string>& text) {
    const auto trimmed = nonBlankTrimmed(text);
    if (!trimmed) return std::nullopt;
    if (const auto labelled = firstGroup(labelPattern(), *trimmed)) {
        if (auto cleaned = cleanExplicitPrompt(*labelled)) return cleaned;
    }
    return promptAfterLabelLine(*trimmed);
}

std::optional<std::string> extractQuotedPrompt(std::string_view text) {
    std::optional<std::string> best;
    std::size_t bestLength = 0;
    const std::string wellFormed = text::decodeUtf8Lossy(text);
    for (const auto& [open, close] : kQuotePairs) {
        for (std::string_view quoted : quotedTexts(wellFormed, open, close)) {
            std::string candidate = trimQuotes(text::trimmed(quoted));
            const std::size_t length = text::graphemeCount(candidate);
            if (length < kMinQuotedPromptLength || length <= bestLength) continue;
            best = std::move(candidate);
            bestLength = length;
        }
    }
    return best;
}

std::optional<std::string> promptAfterLabelLine(std::string_view text) {
    const std::vector<std::string> lines = splitLines(text);
    for (std::size_t index = 0; index + 1 < lines.size(); ++index) {
        if (!isImagePromptLabelLine(text::trimmed(lines[index]))) continue;
        for (std::size_t next = index + 1; next < lines.size(); ++next) {
            const std::string line = text::trimmed(lines[next]);
            if (line.empty()) continue;
            return cleanExplicitPrompt(line).value_or(line);
        }
    }
    return std::nullopt;
}

std::optional<std::string> cleanExplicitPrompt(std::string_view text) {
    std::string result = text::trimmed(text);
    if (result.empty()) return std::nullopt;
    std::size_t cut = std::string::npos;
    for (std::string_view character : kCutCharacters) cut = std::min(cut, result.find(character));
    if (cut != std::string::npos) result = text::trimmed(std::string_view(result).substr(0, cut));
    result = trimQuotes(result);
    if (result.empty()) return std::nullopt;
    return result;
}

std::optional<std::vector<std::string>> parsePromptList(std::string_view reply) {
    std::vector<std::string> candidates{std::string(reply)};
    if (auto fenced = extractCodeFence(reply)) candidates.push_back(std::move(*fenced));
    if (auto array = extractJSONSpan(reply, '[', ']')) candidates.push_back(std::move(*array));
    if (auto object = extractJSONSpan(reply, '{', '}')) candidates.push_back(std::move(*object));
    for (const std::string& candidate : candidates) {
        if (auto prompts = promptListOf(candidate)) return prompts;
    }
    return std::nullopt;
}

std::optional<std::string> promptText(const OrderedJson& value) {
    if (value.is_string()) return trimmedNonEmptyString(&value);
    if (!value.is_object()) return std::nullopt;
    for (std::string_view key : {"prompt", "text", "value"}) {
        if (auto text = trimmedNonEmptyString(findMember(value, key))) return text;
    }
    return std::nullopt;
}

std::vector<std::string> uniquePrompts(const std::vector<std::string>& prompts) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const std::string& prompt : prompts) {
        std::string collapsed = collapseWhitespace(prompt);
        if (collapsed.empty() || !seen.insert(text::lowercased(collapsed)).second) continue;
        kept.push_back(std::move(collapsed));
    }
    return kept;
}

std::vector<std::string> fallbackPromptVariants(std::string_view base, std::int64_t count) {
    const auto& suffixes = dominantScript(base) == 0 ? kChineseVariations : kEnglishVariations;
    std::vector<std::string> variants;
    for (std::int64_t index = 0; index < count; ++index) {
        const std::string_view suffix = suffixes[static_cast<std::size_t>(index % 5)];
        variants.push_back(base.empty() ? std::string(suffix) : std::string(base) + ", " + std::string(suffix));
    }
    return variants;
}

std::optional<std::int64_t> chineseNumeralValue(std::string_view text) {
    const std::vector<char32_t> chars = codePoints(text);
    if (chars.empty()) return std::nullopt;
    if (chars.size() == 1) {
        if (chars.front() == U'十') return 10;
        return numeralValue(chars.front());
    }
    if (chars.front() == U'十') return 10 + numeralValue(chars.back()).value_or(0);
    if (chars.back() == U'十' && numeralValue(chars.front())) return *numeralValue(chars.front()) * 10;
    const auto ten = std::find(chars.begin(), chars.end(), U'十');
    if (ten != chars.end()) {
        const std::int64_t tens = numeralValue(*(ten - 1)).value_or(1);
        const std::int64_t units = ten + 1 == chars.end() ? 0 : numeralValue(*(ten + 1)).value_or(0);
        return tens * 10 + units;
    }
    std::int64_t value = 0;
    for (char32_t c : chars) {
        const auto digit = numeralValue(c);
        if (!digit) return std::nullopt;
        value = value * 10 + *digit;
    }
    return value;
}

}  // namespace corvanta
