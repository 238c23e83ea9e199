#pragma once

#include "AI/AgenticRun.h"
#include "AI/ChartRenderer.h"
#include "AI/GenerationResult.h"
#include "AI/ImageRegionRefinement.h"
#include "AI/PromptBuilder.h"
#include "AI/SceneRouter.h"
#include "AI/SearxngService.h"
#include "AI/ToolPromptSuggestion.h"
#include "Capture/CapturedContext.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanta {

class PollinationsService;
class VisionAnalyzer;

// The failures of the request pipeline, each with its user-facing description (what()).
class ProcessingError : public std::exception {
public:
    enum class Kind { generationFailed, emptyInput, imeInputIncomplete };

    static ProcessingError generationFailed(std::string message);
    static ProcessingError emptyInput();
    static ProcessingError imeInputIncomplete();

    Kind kind() const { return kind_; }
    // The payload of generationFailed (empty for the other cases).
    const std::string& message() const { return message_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    ProcessingError(Kind kind, std::string message, std::string description)
        : kind_(kind), message_(std::move(message)), description_(std::move(description)) {}

    Kind kind_;
    std::string message_;
    std::string description_;
};

// One request of the user, with every option the callers pass.
struct GenerationRequest {
    std::string input;                         // the user's instruction
    std::optional<CapturedContext> context;    // the frontmost application, when captured
    std::optional<std::string> userStyle;      // learned writing-style hint
    std::optional<std::string> languageStyle;  // active persona's language style
    std::optional<std::string> cloneSystemPrompt;
    std::optional<std::string> userVoice;
    std::optional<std::string> basePrompt;     // replaces the built-in persona text
    std::optional<std::string> searchResults;  // formatted web-search context
    bool enhanceImagePrompt = false;
    bool fullPrompt = false;
    // The request behind an image: when set (and not blank), the image-edit and image-generation
    // tests and the prompts of an edit (with the location of the region to edit) and of a new
    // image read it, trimmed, instead of the input; the text answer always reads the input. A caller
    // whose input carries more than the request itself (a conversation transcript) sets it so that
    // older turns neither route the request to an image nor become its prompt.
    std::optional<std::string> intentText;
    std::optional<std::pair<int, int>> imageSize;  // width, height; 1024 × 1024 when absent
    std::optional<std::vector<std::string>> imageTriggers;
    std::optional<std::vector<std::string>> editTriggers;
};

// The request pipeline's view of what it routed and prompted, handed to the image paths.
struct RoutedRequest {
    const GenerationRequest& request;
    std::string trimmedInput;
    std::optional<SceneCandidate> scene;
    StyleParameters style;
    // The trimmed intent text of the request when it has a non-blank one.
    std::optional<std::string> intentText;

    // What the image paths read: the intent text, else the trimmed input.
    const std::string& imageRequest() const { return intentText ? *intentText : trimmedInput; }
};

// Replacements for the steps of the pipeline's image paths. A hook that is set runs instead of
// the service's own step: the gateway's image-request test, the edit of the screenshot, the
// generation of a new image, and the image a tool-call reply asks for.
struct ImagePaths {
    std::function<bool(std::string_view intent, const std::optional<std::vector<std::string>>& triggers)>
        isImageGenerationRequest;
    std::function<GenerationResult(const RoutedRequest&, std::stop_token)> edit;
    std::function<GenerationResult(const RoutedRequest&, std::string_view intent, std::stop_token)> generate;
    std::function<GenerationResult(const RoutedRequest&, std::string_view prompt, std::stop_token)> toolCallImage;
};

// The one object through which the application asks for AI output. Blocking calls: run them on
// a worker thread; each stops its model requests when the token fires. Keeps no per-request
// state, so concurrent calls do not interfere.
class WrenfoldAIService {
public:
    static constexpr std::size_t kMaxSearchContextChars = 1800;
    static constexpr std::size_t kMaxSearchQueryChars = 180;
    static constexpr std::size_t kMaxSearchSnippetChars = 360;

    static constexpr int kEditImageSide = 1024;
    static constexpr int kDefaultImageSide = 1024;

    // Reads SEARXNG_API_URL for the metasearch endpoint. `vision` finds rectangles and text lines
    // in screenshots for image edits; without it the edit relies on the vision model alone.
    WrenfoldAIService(std::shared_ptr<const PollinationsService> gateway, std::shared_ptr<const SceneRouter> router,
                      std::shared_ptr<const VisionAnalyzer> vision = nullptr);
    WrenfoldAIService(std::shared_ptr<const PollinationsService> gateway, std::shared_ptr<const SceneRouter> router,
                      ImagePaths imagePaths, std::shared_ptr<const VisionAnalyzer> vision = nullptr);

    // Routes, prompts and answers one request: an edit of the context's screenshot, a new image, or
    // a text answer (or the image a tool-call reply asks for). Throws ProcessingError (emptyInput
    // before anything else happens; generationFailed with the gateway's description when a text
    // or image model fails); the edit path lets the errors of its source preparation and of the
    // gateway's edit through unchanged.
    GenerationResult generate(const GenerationRequest& request, std::stop_token stop = {}) const;

    // The image to edit: the picture the vision model and the on-device analysis locate in the
    // screenshot, cropped and encoded as PNG. A user-provided image comes back unchanged where no
    // good crop can be made; for a screenshot that throws ProcessingError::generationFailed
    // ("Image edit requires a cropped image region. " and the reason). A cancelled model call
    // throws the gateway's cancelled error.
    std::string prepareEditSourceImage(std::string_view imageData, std::string_view prompt, bool isUserProvidedImage,
                                       std::stop_token stop = {}) const;

    // Multi-step mode: plans the request into text, chart and image actions and runs them in
    // order, with one ordinary generation as the fallback. Blocking; see corvanta::runAgentic.
    AgenticRunResult runAgentic(const AgenticRequest& request, std::stop_token stop = {}) const;

    // A system prompt for a custom text tool of the given name, checked against the kind of tool
    // the name suggests. Blocking; throws the gateway's PollinationsError.
    ToolPromptSuggestion suggestToolPrompt(std::string_view toolName, bool isEnglish, std::stop_token stop = {}) const;

    // The edit instruction: optimised by the prompt models with `enhance`, else the request
    // without its request phrasing; the request itself when either leaves nothing. Never fails.
    std::string prepareEditPrompt(std::string_view prompt, bool enhance, std::stop_token stop = {}) const;

    // Asks a vision model where the picture to edit lies. Nothing when the model says null or
    // gives no usable box; throws the gateway's PollinationsError.
    std::optional<LocatedImageRegion> locateImageRegion(std::string_view imageData, std::string_view prompt,
                                                        QSizeF imageSize, std::stop_token stop = {}) const;

    // The compact web-search context of the query's results; absent when the query is blank, the
    // search fails (logged) or finds nothing.
    std::optional<std::string> searchWeb(std::string_view query, int limit, std::stop_token stop = {}) const;

    // The dictation corrected, punctuated or polished by a model, or the trimmed dictation when a
    // guard rejects the reply. A blank dictation comes back as given; with every switch off the
    // trimmed dictation comes back without a request. Throws the gateway's PollinationsError.
    std::string polishDictation(std::string_view text, bool fixMisrecognizedWords, bool fixPunctuation,
                                bool polishWording, std::stop_token stop = {}) const;

    const SearxngService& searxngService() const { return searxng_; }
    const ChartRenderer& chartRenderer() const { return chartRenderer_; }
    const PollinationsService& gateway() const { return *gateway_; }

private:
    GenerationResult answerWithText(const RoutedRequest& routed, const std::stop_token& stop) const;
    bool asksForNewImage(std::string_view intent, const GenerationRequest& request) const;
    GenerationResult editScreenshot(const RoutedRequest& routed, const std::stop_token& stop) const;
    GenerationResult generateNewImage(const RoutedRequest& routed, const std::stop_token& stop) const;
    GenerationResult imageForToolCall(const RoutedRequest& routed, std::string_view prompt,
                                      const std::stop_token& stop) const;
    // The gateway's image for the prompt at the request's size; throws generationFailed.
    std::string renderImage(const RoutedRequest& routed, std::string_view prompt, const std::stop_token& stop) const;
    std::string newImagePrompt(std::string_view request, bool enhance, const std::stop_token& stop) const;

    std::shared_ptr<const PollinationsService> gateway_;
    std::shared_ptr<const SceneRouter> sceneRouter_;
    ChartRenderer chartRenderer_;
    SearxngService searxng_;
    ImagePaths imagePaths_;
    std::shared_ptr<const VisionAnalyzer> vision_;
};

// The web-search context of results: numbered entries (title, url, snippet cut to 360
// characters) separated by blank lines, cut to `maxChars` characters plus "... (truncated)".
std::string formatSearchContext(const std::vector<SearxngResult>& results, std::size_t maxChars);

// The decision record the pipeline writes; `intent` "reply"/"image"/"edit" with its confidence.
DecisionObject makeDecisionObject(const RoutedRequest& routed, std::string_view defaultSceneID, std::string intent,
                                  float intentConfidence, OutputType outputType, ResultContent result);

}  // namespace corvanta
