#include "AI/DictationPolish.h"

#include "AI/ReplyCleanup.h"
#include "Foundation/Regex.h"
#include "Foundation/Text.h"
#include "Providers/TextHelpers.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

namespace corvanta {

namespace {

constexpr std::size_t kLabelLineLimit = 30;
constexpr double kMinimumOverlap = 0.25;
constexpr std::size_t kMinimumOverlapTokens = 6;

const std::vector<std::string_view> kLabelMarkers{
    "以下是", "这是", "修正", "纠正", "修改", "润色", "改写", "优化", "格式化", "排版", "整理", "修订",
    "校对", "听写", "结果", "输出", "corrected", "revised", "polished", "formatted", "cleaned", "edited",
    "output", "result"};
const std::vector<std::string_view> kAssistantPhrases{
    "as an ai", "as a language model", "i cannot", "i can't", "i can\u2019t", "这里是", "作为ai", "作为人工智能",
    "我无法", "我不能", "我可以帮你", "当然可以", "好的", "没问题", "以下是"};
const std::vector<std::string_view> kAssistantOpenings{"sure", "certainly", "here is", "here's", "以下是", "这是"};

const text::Regex& regex(std::string_view pattern) {
    // Each call site passes a literal; compiled once per pattern.
    static std::mutex mutex;
    static std::map<std::string, text::Regex, std::less<>> cache;
    std::lock_guard lock(mutex);
    auto found = cache.find(pattern);
    if (found == cache.end()) found = cache.emplace(std::string(pattern), text::Regex::compile(pattern)).first;
    return found->second;
}

const std::string_view kLabelPatternZh =
    R"(^(?:以下是|这是|修正后|纠正后|修改后|润色后|改写后|优化后|格式化后|排版后|整理后|修订后|校对后|听写结果|结果)(?:的)?(?:文本|内容)?\s*[:：]\s*)";
const std::string_view kLabelPatternEn =
    R"(^(?i)(?:here(?:'s| is)?|corrected|revised|polished|formatted|cleaned|edited|output|result)\s*+(?:text)?\s*+[:：]\s*)";
const std::string_view kListMarker = R"(\b\d{1,3}[.)](?!\d))";

std::size_t lineBreakCount(std::string_view text) { return splitLines(text).size() - 1; }

// A "-" or "+" that starts a line, as a bullet.
std::size_t signBullet(std::string_view rest) { return rest.starts_with('-') || rest.starts_with('+') ? 1 : 0; }

// Every run of white space that holds a line feed becomes one space (what the pattern
// "\s*\n+\s*" replaced by " " does), in one pass; other runs stay.
std::string lineBreakRunsAsSpaces(std::string_view text) {
    const std::string wellFormed = text::decodeUtf8Lossy(text);
    std::string result;
    result.reserve(wellFormed.size());
    std::size_t runStart = 0;
    bool inRun = false;
    bool runHasLineFeed = false;
    const auto endRun = [&](std::size_t end) {
        if (runHasLineFeed) {
            result += ' ';
        } else {
            result.append(wellFormed, runStart, end - runStart);
        }
        inRun = false;
        runHasLineFeed = false;
    };
    text::forEachCodePoint(wellFormed, [&](std::int32_t codePoint, std::size_t start, std::size_t end) {
        if (u_isUWhiteSpace(codePoint)) {
            if (!inRun) runStart = start;
            inRun = true;
            runHasLineFeed = runHasLineFeed || codePoint == '\n';
            return;
        }
        if (inRun) endRun(start);
        result.append(wellFormed, start, end - start);
    });
    if (inRun) endRun(wellFormed.size());
    return result;
}

bool startsWithAny(std::string_view text, const std::vector<std::string_view>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
}

std::set<std::string> dictationTokens(std::string_view text) {
    const std::string lower = text::lowercased(text);
    std::set<std::string> tokens;
    if (containsCJK(lower)) {
        std::size_t position = 0;
        while (position < lower.size()) {
            const std::string character = text::graphemePrefix(std::string_view(lower).substr(position), 1);
            if (character.empty()) break;
            if (containsCJK(character) || (character.size() == 1 && std::isdigit(static_cast<unsigned char>(character[0])))) {
                tokens.insert(character);
            }
            position += character.size();
        }
    }
    if (containsLatinLetter(lower)) {
        for (const auto& match : regex("[a-z0-9']+").allMatches(lower)) tokens.insert(match.text);
    }
    return tokens;
}

}  // namespace

std::string buildDictationPrompt(bool fixWords, bool fixPunctuation, bool polishWording, bool inputContainsCJK) {
    std::vector<std::string> tasks;
    if (fixWords) tasks.emplace_back("- Fix misrecognized words.");
    if (fixPunctuation) tasks.emplace_back("- Fix obvious punctuation/spacing mistakes without reformatting.");
    if (polishWording) tasks.emplace_back("- Lightly polish wording for fluency and clarity.");
    if (!fixPunctuation) tasks.emplace_back("- Keep punctuation and line breaks unchanged.");
    std::string prompt = "You are a voice dictation post-processor.\nTasks:\n";
    for (std::size_t index = 0; index < tasks.size(); ++index) prompt += (index > 0 ? "\n" : "") + tasks[index];
    prompt += "\nRules:\n- Output ONLY the revised transcript.\n"
              "- Keep the original language, tone, and meaning; never translate.\n";
    if (inputContainsCJK) prompt += "- If the input contains CJK characters, the output must contain CJK characters.\n";
    prompt += "- Do not answer, explain, or ask questions.\n"
              "- Do not add new information or remove content.\n"
              "- Preserve existing line breaks; do not add new paragraphs or lists.\n"
              "- Plain text only (no labels, markdown, or quotes).\n"
              "- If no changes are needed, return the input verbatim.";
    return prompt;
}

int dictationTokenLimit(std::string_view input) {
    return static_cast<int>(std::clamp<std::size_t>(text::graphemeCount(input) * 2, 256, 2048));
}

bool isDictationLabelLine(std::string_view line) {
    const std::string trimmed = text::trimmed(line);
    if (text::graphemeCount(trimmed) > kLabelLineLimit) return false;
    if (!trimmed.ends_with(":") && !trimmed.ends_with("：")) return false;
    return containsAny(text::lowercased(trimmed), kLabelMarkers);
}

std::string stripDictationLabels(std::string_view text) {
    std::string current = text::trimmed(text);
    if (current.empty()) return std::string(text);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = current.find('\n', start);
        lines.push_back(current.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (lines.size() >= 2 && isDictationLabelLine(lines.front())) {
        current.clear();
        for (std::size_t index = 1; index < lines.size(); ++index) current += (index > 1 ? "\n" : "") + lines[index];
    }
    current = regex(kLabelPatternZh).replaceAll(current, "");
    current = regex(kLabelPatternEn).replaceAll(current, "");
    return text::trimmed(current);
}

bool isLowOverlapReply(std::string_view reply, std::string_view input) {
    const auto inputTokens = dictationTokens(input);
    if (inputTokens.size() < kMinimumOverlapTokens) return false;
    const auto replyTokens = dictationTokens(reply);
    if (replyTokens.empty()) return true;
    const auto shared = std::count_if(inputTokens.begin(), inputTokens.end(),
                                      [&](const std::string& token) { return replyTokens.contains(token); });
    return static_cast<double>(shared) / static_cast<double>(inputTokens.size()) < kMinimumOverlap;
}

bool looksLikeAssistantReply(std::string_view reply, std::string_view input) {
    const std::string trimmed = text::trimmed(reply);
    if (trimmed.empty()) return false;
    const std::string lowerReply = text::lowercased(trimmed);
    const std::string lowerInput = text::lowercased(input);
    if (containsAny(lowerReply, kAssistantPhrases) && !containsAny(lowerInput, kAssistantPhrases)) return true;
    if (startsWithAny(lowerReply, kAssistantOpenings)) return !startsWithAny(lowerInput, kAssistantOpenings);
    return false;
}

std::string sanitizeDictationReply(std::string_view reply, std::string_view input) {
    if (text::trimmed(reply).empty()) return {};
    std::string cleaned = stripDictationLabels(stripMarkdownFormatting(text::trimmed(reply)));
    cleaned = text::trimmed(withoutLineMarkers(cleaned, signBullet));
    if (cleaned.empty()) return {};
    const bool rejected = (isClarifyingQuestion(cleaned) && !isClarifyingQuestion(input)) ||
                          isLowOverlapReply(cleaned, input) || looksLikeAssistantReply(cleaned, input);
    return rejected ? std::string(input) : cleaned;
}

std::string restoreNumberedListBreaks(std::string_view text, std::string_view input) {
    const auto markers = [](std::string_view value) { return regex(kListMarker).allMatches(value).size(); };
    if (markers(text) < 2) return std::string(text);
    if (input.find('\n') == std::string_view::npos && markers(input) < 2) return std::string(text);
    return regex(R"((?<=\S)[ \t]+(?=\d{1,3}[.)](?!\d)))").replaceAll(text, "\n");
}

std::string limitDictationNewlines(std::string_view text, std::string_view input) {
    const std::size_t inputBreaks = lineBreakCount(input);
    const std::size_t textBreaks = lineBreakCount(text);
    if (inputBreaks == 0 && textBreaks > 0) return lineBreakRunsAsSpaces(text);
    if (textBreaks <= inputBreaks + 2) return std::string(text);
    return regex(R"((?m)(?<!\n)\n(?!\n))").replaceAll(text, " ");
}

std::string finishDictationReply(std::string_view reply, std::string_view input, bool fixPunctuation) {
    std::string result = sanitizeDictationReply(text::trimmed(reply), input);
    if (fixPunctuation) result = restoreNumberedListBreaks(result, input);
    result = text::trimmed(limitDictationNewlines(result, input));
    const bool inputCJK = containsCJK(input);
    const bool keeps = !result.empty() && !looksLikeAssistantReply(result, input) && containsCJK(result) == inputCJK &&
                       (!containsLatinLetter(input) || containsLatinLetter(result));
    return keeps ? result : std::string(input);
}

}  // namespace corvanta
