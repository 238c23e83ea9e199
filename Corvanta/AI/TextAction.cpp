#include "AI/TextAction.h"

#include "AI/ReplyCleanup.h"
#include "Foundation/Text.h"
#include "Providers/PollinationsService.h"
#include "Providers/TextHelpers.h"

#include <algorithm>

namespace corvanta {

namespace {

constexpr int kTextMaxTokens = 2000;
constexpr float kTextTemperature = 0.7f;

// Values of dominantScript().
constexpr int kScriptCJK = 0;
constexpr int kScriptLatin = 1;

constexpr std::string_view kDatasetInstruction =
    "Include a compact numeric dataset in plain text (labels and numbers) suitable for charting.";
constexpr std::string_view kDefaultFormatSentence = " Use format: Label: value, Label2: value.";
constexpr std::string_view kNoQuestionsEnglish =
    "Do not ask questions or request more details; produce the final content now and make reasonable assumptions "
    "if needed.";
constexpr std::string_view kNoQuestionsChinese = "不要提问或索要更多细节，直接生成最终内容；信息不足时自行合理补全。";
constexpr std::string_view kRespondInEnglish = "Respond in English.";
constexpr std::string_view kRespondInChinese = "请用中文直接输出结果。";
constexpr std::string_view kDatasetRule =
    "If data is missing, make reasonable assumptions and output a compact numeric dataset.";
constexpr std::string_view kInstructionHeader = "\n\n[Instruction]\n";

const std::vector<std::string_view> kQuestionMeEnglish{
    "ask me", "ask the user", "ask questions", "ask a question", "ask 3 questions", "ask three questions",
    "give me questions", "interview me", "quiz me", "question me"};
const std::vector<std::string_view> kQuestionMeChinese{"问我", "问一下我", "问下我", "提问", "出题",
                                                       "出几个问题", "问我几个问题", "向我提问", "采访我"};

bool isDefinite(int script) { return script == kScriptCJK || script == kScriptLatin; }

// Whether the answer is in the other of the two scripts than the step prompt; only checked when
// the language check applies.
bool scriptMismatch(bool languageCheck, std::string_view prompt, std::string_view answer) {
    if (!languageCheck) return false;
    const int promptScript = dominantScript(prompt);
    const int answerScript = dominantScript(answer);
    return isDefinite(promptScript) && isDefinite(answerScript) && promptScript != answerScript;
}

}  // namespace

std::string chartDataFormatSentence(const std::optional<std::string>& dataFormat) {
    if (!dataFormat || dataFormat->empty()) return std::string(kDefaultFormatSentence);
    return " Use format: " + *dataFormat + ".";
}

std::string textActionUserPrompt(const TextActionInput& input) {
    std::string prompt = input.prompt;
    if (const auto block = buildContextBlock(input.context, input.prompt); block && !block->empty()) {
        prompt += "\n\n[Context]\n" + *block;
    }
    if (input.includeDataset) {
        prompt += std::string(kInstructionHeader) + std::string(kDatasetInstruction) +
                  chartDataFormatSentence(input.dataFormat);
    }
    return prompt;
}

std::string runTextAction(const PollinationsService& gateway, const TextActionInput& input, std::stop_token stop) {
    const std::string userPrompt = textActionUserPrompt(input);
    const std::string systemPrompt = buildSystemPrompt(input.scene, input.persona, true);
    const std::optional<std::string> image = input.context ? input.context->screenshotData : std::nullopt;
    const std::optional<std::string> format =
        input.scene ? input.scene->config.outputContract.format : std::optional<std::string>();

    const auto ask = [&](const std::string& prompt) {
        const ChatPrompt request{systemPrompt, prompt, kTextMaxTokens, kTextTemperature};
        return cleanReply(gateway.generateText(request, image, true, stop), format);
    };
    const std::string answer = ask(userPrompt);

    const bool asked = asksToBeQuestioned(input.prompt);
    if (asked && input.includeDataset) return answer;
    const bool clarifying = !asked && isClarifyingQuestion(answer);
    const bool codeFormat = format && text::lowercased(*format).find("code") != std::string::npos;
    const bool languageCheck = !input.includeDataset && !codeFormat;
    const bool mismatch = scriptMismatch(languageCheck, input.prompt, answer);
    if (!clarifying && !mismatch) return answer;

    const bool promptIsCJK = dominantScript(input.prompt) == kScriptCJK;
    std::vector<std::string> rules;
    if (clarifying) rules.emplace_back(promptIsCJK ? kNoQuestionsChinese : kNoQuestionsEnglish);
    if (mismatch) rules.emplace_back(promptIsCJK ? kRespondInChinese : kRespondInEnglish);
    if (input.includeDataset) rules.push_back(std::string(kDatasetRule) + chartDataFormatSentence(input.dataFormat));
    std::string joined;
    for (const std::string& rule : rules) joined += (joined.empty() ? "" : " ") + rule;

    const std::string second = ask(userPrompt + std::string(kInstructionHeader) + joined);
    if (second.empty()) return answer;
    if (!asked && isClarifyingQuestion(second)) return answer;
    if (scriptMismatch(languageCheck, input.prompt, second)) return answer;
    return second;
}

bool asksToBeQuestioned(std::string_view text) {
    return containsAny(text::lowercased(text), kQuestionMeEnglish) || containsAny(text, kQuestionMeChinese);
}

void appendMatchedText(const std::optional<text::RegexMatch>& match, std::string_view searched,
                       std::vector<std::string>& list) {
    if (!match) return;
    const text::Utf16Range range = match->range;
    if (range.end() > text::utf16Length(searched)) return;
    const std::size_t start = text::byteOffset(searched, range.location, text::Rounding::down);
    const std::size_t end = text::byteOffset(searched, range.end(), text::Rounding::down);
    if (start != text::byteOffset(searched, range.location, text::Rounding::up) ||
        end != text::byteOffset(searched, range.end(), text::Rounding::up)) {
        return;
    }
    list.emplace_back(searched.substr(start, end - start));
}

}  // namespace corvanta
