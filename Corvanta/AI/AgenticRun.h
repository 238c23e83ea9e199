#pragma once

#include "AI/AgenticOutput.h"
#include "AI/DecisionObject.h"
#include "AI/GenerationResult.h"
#include "AI/SceneRouter.h"
#include "Capture/CapturedContext.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The multi-step mode of a request: a plan of text, chart and image actions from the intent
// router, executed one after the other, with one routing record for the whole run and one
// ordinary generation as the fallback.
namespace corvanta {

class ChartRenderer;
class PollinationsService;
struct GenerationRequest;

// What a run yields: its outputs in the order produced, and the run's routing record.
struct AgenticRunResult {
    std::vector<AgenticOutput> outputs;
    std::optional<DecisionObject> decisionObject;
};

// One request of the input pipeline in multi-step mode.
struct AgenticRequest {
    std::string input;
    std::optional<CapturedContext> context;
    std::optional<std::string> userStyle;
    std::optional<std::string> languageStyle;
    std::optional<std::string> cloneSystemPrompt;
    std::optional<std::string> userVoice;
    bool enhanceImagePrompt = false;
    std::optional<std::vector<std::string>> imageTriggers;  // custom image words (fallback A only)
    std::optional<std::vector<std::string>> editTriggers;   // custom edit words
};

// What the run needs of the AI service.
struct AgenticServices {
    const PollinationsService& gateway;
    const SceneRouter& sceneRouter;
    const ChartRenderer& chartRenderer;
    // The ordinary generation of one request (the fallbacks).
    std::function<GenerationResult(const GenerationRequest&, std::stop_token)> generate;
    // The image and the instruction sent to the image edit of the edit shortcut.
    std::function<std::string(std::string_view imageData, std::string_view prompt, bool isUserProvidedImage,
                              std::stop_token)>
        prepareEditSourceImage;
    std::function<std::string(std::string_view prompt, bool enhance, std::stop_token)> prepareEditPrompt;
    // The run's base seed in [0, 2^31); a secure random number when not set.
    std::function<std::int64_t()> randomSeed;
};

// Runs the request: route, edit shortcut (an edit request with a screenshot), plan, completion,
// the actions in order, the decision; one ordinary generation when planning fails, the plan is
// empty or nothing came out. Blocking; the token stops the pending request. Throws
// ProcessingError::emptyInput for a blank request, and the errors of the edit shortcut, of text
// actions, of image requests, of the chart-spec request and of the fallback generation.
AgenticRunResult runAgentic(const AgenticServices& services, const AgenticRequest& request, std::stop_token stop = {});

// The routing record of a run's outputs; nothing without outputs.
std::optional<DecisionObject> makeAgenticDecision(const std::vector<AgenticOutput>& outputs,
                                                  const std::optional<SceneCandidate>& scene,
                                                  const StyleParameters& style, bool needsScreenshot);

}  // namespace corvanta
