#include "AI/WrenfoldAIService.h"

#include "AI/DictationPolish.h"
#include "AI/ReplyCleanup.h"
#include "AI/TextHelpers.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Providers/PollinationsService.h"

#include <cstdlib>

namespace corvanta {

namespace {

constexpr const char* kLogTag = "AIService";
constexpr int kTextMaxTokens = 2000;
constexpr float kTextTemperature = 0.7f;
constexpr float kNoSceneConfidence = 0.5f;
constexpr float kReplyConfidence = 0.6f;
constexpr float kDictationTemperature = 0.2f;

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> screenshotOf(const std::optional<CapturedContext>& context) {
    return context ? context->screenshotData : std::nullopt;
}

std::string buildUserPrompt(const RoutedRequest& routed) {
    std::string prompt = routed.trimmedInput;
    if (const auto block = buildContextBlock(routed.request.context, routed.trimmedInput); block && !block->empty()) {
        prompt += "\n\n[Context]\n" + *block;
    }
    if (routed.request.searchResults) {
        const std::string results = text::trimmed(*routed.request.searchResults);
        if (!results.empty()) prompt += "\n\n[Search Results]\n" + results;
    }
    return prompt;
}

}  // namespace

ProcessingError ProcessingError::generationFailed(std::string message) {
    std::string description = "Generation failed: " + message;
    return {Kind::generationFailed, std::move(message), std::move(description)};
}

ProcessingError ProcessingError::emptyInput() { return {Kind::emptyInput, {}, "Input is empty"}; }

ProcessingError ProcessingError::imeInputIncomplete() {
    return {Kind::imeInputIncomplete, {}, "请先完成中文输入后再触发"};
}

WrenfoldAIService::WrenfoldAIService(std::shared_ptr<const PollinationsService> gateway,
                                     std::shared_ptr<const SceneRouter> router, ImagePaths imagePaths)
    : gateway_(std::move(gateway)),
      sceneRouter_(std::move(router)),
      searxng_(environmentValue("SEARXNG_API_URL")),
      imagePaths_(std::move(imagePaths)) {}

DecisionObject makeDecisionObject(const RoutedRequest& routed, std::string_view defaultSceneID, std::string intent,
                                  float intentConfidence, OutputType outputType, ResultContent result) {
    DecisionObject decision;
    decision.id = makeUuid();
    decision.sceneID = routed.scene ? routed.scene->sceneID : std::string(defaultSceneID);
    decision.sceneConfidence = routed.scene ? routed.scene->score : kNoSceneConfidence;
    decision.intent = std::move(intent);
    decision.intentConfidence = intentConfidence;
    decision.needsScreenshot = screenshotOf(routed.request.context).has_value();
    decision.outputType = outputType;
    decision.style = routed.style;
    decision.replacementStrategy = ReplacementStrategy{ReplacementStrategy::Method::deleteChars, std::nullopt};
    decision.safety = SafetyFlags{false, routed.scene ? routed.scene->config.allowShare : false};
    decision.result = std::move(result);
    return decision;
}

GenerationResult WrenfoldAIService::generate(const GenerationRequest& request, std::stop_token stop) const {
    RoutedRequest routed{request, text::trimmed(request.input), std::nullopt, {}};
    if (routed.trimmedInput.empty()) throw ProcessingError::emptyInput();

    if (request.context) {
        auto candidates = sceneRouter_->route(*request.context, 3);
        if (!candidates.empty()) routed.scene = std::move(candidates.front());
    }
    routed.style = makeStyleParameters(routed.scene ? std::optional(routed.scene->config.outputContract) : std::nullopt);

    if (detectImageIntent(routed.trimmedInput, request.context, request.editTriggers) &&
        screenshotOf(request.context) && imagePaths_.edit) {
        return imagePaths_.edit(routed, stop);
    }

    std::string intent = text::trimmed(request.intentText.value_or(routed.trimmedInput));
    if (intent.empty()) intent = routed.trimmedInput;
    if (imagePaths_.isImageGenerationRequest && imagePaths_.generate &&
        imagePaths_.isImageGenerationRequest(intent, request.imageTriggers)) {
        return imagePaths_.generate(routed, intent, stop);
    }
    return answerWithText(routed, stop);
}

GenerationResult WrenfoldAIService::answerWithText(const RoutedRequest& routed, const std::stop_token& stop) const {
    log(kLogTag, "Detected text/vision intent");
    const GenerationRequest& request = routed.request;
    const PersonaOptions persona{request.userStyle, request.languageStyle, request.cloneSystemPrompt,
                                 request.userVoice, request.basePrompt};
    const ChatPrompt prompt{buildSystemPrompt(routed.scene, persona, request.fullPrompt), buildUserPrompt(routed),
                            kTextMaxTokens, kTextTemperature};
    std::string reply;
    try {
        reply = gateway_->generateText(prompt, screenshotOf(request.context), true, stop);
    } catch (const PollinationsError& error) {
        throw ProcessingError::generationFailed(error.description());
    }

    if (imagePaths_.toolCallImage) {
        if (const auto toolPrompt = unwrapToolCallReply(reply)) return imagePaths_.toolCallImage(routed, *toolPrompt, stop);
    }
    const std::optional<std::string> format =
        routed.scene ? routed.scene->config.outputContract.format : std::optional<std::string>();
    std::string answer = cleanReply(reply, format);
    DecisionObject decision = makeDecisionObject(routed, "general_text", "reply", kReplyConfidence, OutputType::text,
                                                 ResultContent::text(answer));
    return GenerationResult{std::move(answer), std::nullopt, std::move(decision)};
}

std::string formatSearchContext(const std::vector<SearxngResult>& results, std::size_t maxChars) {
    std::string context;
    for (std::size_t index = 0; index < results.size(); ++index) {
        const SearxngResult& result = results[index];
        if (index > 0) context += "\n\n";
        context += "[" + std::to_string(index + 1) + "] " + result.title + "\n" + result.url;
        if (result.content) {
            const std::string content = text::trimmed(*result.content);
            if (!content.empty()) {
                context += "\n" + text::graphemePrefix(content, WrenfoldAIService::kMaxSearchSnippetChars);
            }
        }
    }
    if (text::graphemeCount(context) > maxChars) context = text::graphemePrefix(context, maxChars) + "... (truncated)";
    return context;
}

std::optional<std::string> WrenfoldAIService::searchWeb(std::string_view query, int limit, std::stop_token stop) const {
    const std::string trimmed = text::trimmed(query);
    if (trimmed.empty()) return std::nullopt;
    std::vector<SearxngResult> results;
    try {
        results = searxng_.search(text::graphemePrefix(trimmed, kMaxSearchQueryChars), limit, stop);
    } catch (const SearxngError& error) {
        log(kLogTag, std::string("Searxng search failed: ") + error.what());
        return std::nullopt;
    }
    if (results.empty()) return std::nullopt;
    return formatSearchContext(results, kMaxSearchContextChars);
}

std::string WrenfoldAIService::polishDictation(std::string_view text, bool fixMisrecognizedWords, bool fixPunctuation,
                                               bool polishWording, std::stop_token stop) const {
    const std::string input = text::trimmed(text);
    if (input.empty()) return std::string(text);
    if (!fixMisrecognizedWords && !fixPunctuation && !polishWording) return input;
    const ChatPrompt prompt{buildDictationPrompt(fixMisrecognizedWords, fixPunctuation, polishWording, containsCJK(input)),
                            input, dictationTokenLimit(input), kDictationTemperature};
    const std::string reply = gateway_->requestDictationText(prompt, stop);
    return finishDictationReply(reply, input, fixPunctuation);
}

}  // namespace corvanta
