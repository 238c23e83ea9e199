#include "AI/WrenfoldAIService.h"

#include "AI/DictationPolish.h"
#include "AI/ImageEditSource.h"
#include "AI/ReplyCleanup.h"
#include "Foundation/Identifiers.h"
#include "Foundation/ImageKit.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Platform/VisionAnalyzer.h"
#include "Providers/ImageRequestDetection.h"
#include "Providers/PollinationsService.h"
#include "Providers/PromptOptimizers.h"
#include "Providers/TextHelpers.h"

#include <cstdlib>

namespace corvanta {

namespace {

constexpr const char* kLogTag = "AIService";
constexpr int kTextMaxTokens = 2000;
constexpr float kTextTemperature = 0.7f;
constexpr float kNoSceneConfidence = 0.5f;
constexpr float kReplyConfidence = 0.6f;
constexpr float kDictationTemperature = 0.2f;
constexpr int kRegionMaxTokens = 300;
constexpr float kRegionTemperature = 0.2f;
constexpr float kToolImageConfidence = 0.6f;
constexpr float kImageConfidence = 0.7f;
constexpr std::string_view kImageQuality = "hd";

// Stands in when no analyser is given: it finds nothing, so edits rely on the vision model.
class NoVisionAnalyzer : public VisionAnalyzer {
public:
    std::vector<RectangleObservation> detectRectangles(const QImage&, const RectangleDetectionOptions&) const override {
        return {};
    }
    std::vector<NormalizedBox> recognizeTextLines(const QImage&, const TextRecognitionOptions&) const override {
        return {};
    }
};

// The trimmed text, or `fallback` when that is empty.
std::string trimmedOr(std::string_view text, std::string_view fallback) {
    std::string result = text::trimmed(text);
    return result.empty() ? std::string(fallback) : result;
}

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

// An image answer: no text, the image, and the decision record of its path.
GenerationResult imageResult(const RoutedRequest& routed, std::string image, std::string_view defaultSceneID,
                             std::string intent, float confidence, std::string_view prompt) {
    ImageSpec spec;
    spec.prompt = std::string(prompt);
    DecisionObject decision = makeDecisionObject(routed, defaultSceneID, std::move(intent), confidence,
                                                 OutputType::image, ResultContent::image(std::move(spec)));
    return GenerationResult{std::nullopt, std::move(image), std::move(decision)};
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
                                     std::shared_ptr<const SceneRouter> router,
                                     std::shared_ptr<const VisionAnalyzer> vision)
    : WrenfoldAIService(std::move(gateway), std::move(router), ImagePaths{}, std::move(vision)) {}

WrenfoldAIService::WrenfoldAIService(std::shared_ptr<const PollinationsService> gateway,
                                     std::shared_ptr<const SceneRouter> router, ImagePaths imagePaths,
                                     std::shared_ptr<const VisionAnalyzer> vision)
    : gateway_(std::move(gateway)),
      sceneRouter_(std::move(router)),
      searxng_(environmentValue("SEARXNG_API_URL")),
      imagePaths_(std::move(imagePaths)),
      vision_(vision ? std::move(vision) : std::make_shared<NoVisionAnalyzer>()) {}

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
    RoutedRequest routed{request, text::trimmed(request.input), std::nullopt, {}, std::nullopt};
    if (routed.trimmedInput.empty()) throw ProcessingError::emptyInput();
    if (request.intentText) {
        if (std::string intentText = text::trimmed(*request.intentText); !intentText.empty())
            routed.intentText = std::move(intentText);
    }

    if (request.context) {
        auto candidates = sceneRouter_->route(*request.context, 3);
        if (!candidates.empty()) routed.scene = std::move(candidates.front());
    }
    routed.style = makeStyleParameters(routed.scene ? std::optional(routed.scene->config.outputContract) : std::nullopt);

    if (detectImageIntent(routed.imageRequest(), request.context, request.editTriggers) &&
        screenshotOf(request.context)) {
        return imagePaths_.edit ? imagePaths_.edit(routed, stop) : editScreenshot(routed, stop);
    }

    const std::string& intent = routed.imageRequest();
    if (asksForNewImage(intent, request)) {
        return imagePaths_.generate ? imagePaths_.generate(routed, intent, stop) : generateNewImage(routed, stop);
    }
    return answerWithText(routed, stop);
}

bool WrenfoldAIService::asksForNewImage(std::string_view intent, const GenerationRequest& request) const {
    return imagePaths_.isImageGenerationRequest ? imagePaths_.isImageGenerationRequest(intent, request.imageTriggers)
                                                : isImageGenerationRequest(intent, request.imageTriggers);
}

GenerationResult WrenfoldAIService::editScreenshot(const RoutedRequest& routed, const std::stop_token& stop) const {
    const CapturedContext& context = *routed.request.context;
    const std::string source =
        prepareEditSourceImage(*context.screenshotData, routed.imageRequest(), context.isUserProvidedImage, stop);
    const std::string finalPrompt =
        safeImagePrompt(prepareEditPrompt(routed.imageRequest(), routed.request.enhanceImagePrompt, stop));
    std::string image = gateway_->editImage(finalPrompt, source, kEditImageSide, kEditImageSide, std::nullopt, false,
                                            kImageQuality, stop);
    return imageResult(routed, std::move(image), "image_edit", "edit", kImageConfidence, finalPrompt);
}

GenerationResult WrenfoldAIService::generateNewImage(const RoutedRequest& routed, const std::stop_token& stop) const {
    log(kLogTag, "Detected image intent");
    const std::string prompt = newImagePrompt(routed.imageRequest(), routed.request.enhanceImagePrompt, stop);
    std::string image = renderImage(routed, prompt, stop);
    return imageResult(routed, std::move(image), "image_generation", "image", kImageConfidence, prompt);
}

GenerationResult WrenfoldAIService::imageForToolCall(const RoutedRequest& routed, std::string_view prompt,
                                                     const std::stop_token& stop) const {
    std::string image = renderImage(routed, prompt, stop);
    return imageResult(routed, std::move(image), "image_generation", "image", kToolImageConfidence, prompt);
}

std::string WrenfoldAIService::newImagePrompt(std::string_view request, bool enhance, const std::stop_token& stop) const {
    if (!enhance) return trimmedOr(cleanImagePrompt(request), request);
    const std::string optimised = optimizeImagePrompt(promptOptimizer(*gateway_, stop), request, true);
    return safeImagePrompt(trimmedOr(optimised, request));
}

std::string WrenfoldAIService::renderImage(const RoutedRequest& routed, std::string_view prompt,
                                           const std::stop_token& stop) const {
    const auto [width, height] = routed.request.imageSize.value_or(std::pair(kDefaultImageSide, kDefaultImageSide));
    try {
        return gateway_->generateImage(prompt, width, height, std::nullopt, false, kImageQuality, stop);
    } catch (const PollinationsError& error) {
        throw ProcessingError::generationFailed(error.description());
    }
}

std::string WrenfoldAIService::prepareEditSourceImage(std::string_view imageData, std::string_view prompt,
                                                      bool isUserProvidedImage, std::stop_token stop) const {
    auto bitmap = decodeImage(imageData);
    if (!bitmap) throw ProcessingError::generationFailed(std::string(kEditRegionUndecodable));
    std::optional<LocatedImageRegion> located;
    try {
        located = locateImageRegion(imageData, prompt, QSizeF(bitmap->size()), stop);
    } catch (const PollinationsError& error) {
        if (error.isCancellation()) throw;
        if (isUserProvidedImage) return std::string(imageData);
        throw ProcessingError::generationFailed(std::string(kEditRegionPrefix) + error.description());
    }
    const ImageRegionAnalysis analysis(std::move(bitmap).value(), *vision_);
    auto source = chooseEditSource(imageData, analysis, located, isUserProvidedImage);
    if (!source) throw ProcessingError::generationFailed(source.error().message);
    return std::move(source).value();
}

std::string WrenfoldAIService::prepareEditPrompt(std::string_view prompt, bool enhance, std::stop_token stop) const {
    if (!enhance) return trimmedOr(cleanImagePrompt(prompt), prompt);
    return trimmedOr(optimizeEditPrompt(promptOptimizer(*gateway_, stop), prompt, true), prompt);
}

std::optional<LocatedImageRegion> WrenfoldAIService::locateImageRegion(std::string_view imageData,
                                                                       std::string_view prompt, QSizeF imageSize,
                                                                       std::stop_token stop) const {
    const ChatPrompt request{imageRegionSystemPrompt(prompt), imageRegionUserPrompt(prompt), kRegionMaxTokens,
                             kRegionTemperature};
    const std::string reply = gateway_->generateText(request, std::string(imageData), false, stop);
    return parseImageRegionReply(reply, imageSize);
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

    if (const auto toolPrompt = unwrapToolCallReply(reply)) {
        return imagePaths_.toolCallImage ? imagePaths_.toolCallImage(routed, *toolPrompt, stop)
                                         : imageForToolCall(routed, *toolPrompt, stop);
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

AgenticRunResult WrenfoldAIService::runAgentic(const AgenticRequest& request, std::stop_token stop) const {
    AgenticServices services{
        *gateway_,
        *sceneRouter_,
        chartRenderer_,
        [this](const GenerationRequest& generation, std::stop_token token) { return generate(generation, token); },
        [this](std::string_view imageData, std::string_view prompt, bool isUserProvided, std::stop_token token) {
            return prepareEditSourceImage(imageData, prompt, isUserProvided, token);
        },
        [this](std::string_view prompt, bool enhance, std::stop_token token) {
            return prepareEditPrompt(prompt, enhance, token);
        },
        {}};
    return corvanta::runAgentic(services, request, stop);
}

ToolPromptSuggestion WrenfoldAIService::suggestToolPrompt(std::string_view toolName, bool isEnglish,
                                                          std::stop_token stop) const {
    return corvanta::suggestToolPrompt(*gateway_, toolName, isEnglish, stop);
}

}  // namespace corvanta
