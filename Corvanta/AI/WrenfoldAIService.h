#pragma once

#include "AI/ChartRenderer.h"
#include "AI/GenerationResult.h"
#include "AI/PromptBuilder.h"
#include "AI/SceneRouter.h"
#include "AI/SearxngService.h"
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
    std::optional<std::string> intentText;  // what the image-generation test reads; the input when absent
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
};

// The image paths of the pipeline. Each is optional: without an image-generation test every
// request that is no edit is answered with text; without an edit path an edit request is answered
// with text; without the tool-call path a tool-call reply is cleaned as text.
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

    // Reads SEARXNG_API_URL for the metasearch endpoint.
    WrenfoldAIService(std::shared_ptr<const PollinationsService> gateway, std::shared_ptr<const SceneRouter> router,
                      ImagePaths imagePaths = {});

    // Routes, prompts and answers one request. Throws ProcessingError (emptyInput before anything
    // else happens; generationFailed with the gateway's description when the model fails).
    GenerationResult generate(const GenerationRequest& request, std::stop_token stop = {}) const;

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

    std::shared_ptr<const PollinationsService> gateway_;
    std::shared_ptr<const SceneRouter> sceneRouter_;
    ChartRenderer chartRenderer_;
    SearxngService searxng_;
    ImagePaths imagePaths_;
};

// The web-search context of results: numbered entries (title, url, snippet cut to 360
// characters) separated by blank lines, cut to `maxChars` characters plus "... (truncated)".
std::string formatSearchContext(const std::vector<SearxngResult>& results, std::size_t maxChars);

// The decision record the pipeline writes; `intent` "reply"/"image"/"edit" with its confidence.
DecisionObject makeDecisionObject(const RoutedRequest& routed, std::string_view defaultSceneID, std::string intent,
                                  float intentConfidence, OutputType outputType, ResultContent result);

}  // namespace corvanta
