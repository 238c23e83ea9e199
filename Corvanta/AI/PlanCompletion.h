#pragma once

#include "AI/AgenticPlan.h"
#include "Capture/CapturedContext.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What an agentic run does to the router's plan before and while executing it: search steps go,
// the target application decides whether images are produced and how chart data is written, a
// text or image step the request plainly asks for is added, and each step gets its working
// prompt. Pure functions.
namespace corvanta {

struct AgenticTargetProfile {
    bool allowsImages = true;
    std::optional<std::string> dataFormat;  // "Label,Value", "Label: value", or absent without a context

    friend bool operator==(const AgenticTargetProfile&, const AgenticTargetProfile&) = default;
};

std::vector<AgenticAction> removeSearchActions(std::vector<AgenticAction> actions);

// Spreadsheets: no images, "Label,Value"; terminals and code editors: no images, "Label: value";
// anything else: images, "Label: value"; no context: images, no format.
AgenticTargetProfile agenticTargetProfile(const std::optional<CapturedContext>& context);

// Adds a leading text step for a writing request without one and a trailing image step for an
// image request without one (images allowed only); with both asked, image steps go last.
std::vector<AgenticAction> completeAgenticPlan(std::vector<AgenticAction> actions, std::string_view input,
                                               bool allowsImages);

bool isWritingRequest(std::string_view request);
bool isImageRequest(std::string_view request);

// The step's prompt, else its intent, else the request; the request also when the step switched
// between Chinese and Latin script.
std::string actionPrompt(const AgenticAction& action, std::string_view input);

// Whether a text step of a plan with a chart must carry a numeric dataset.
bool wantsChartData(const AgenticAction& action, bool planHasChart);

}  // namespace corvanta
