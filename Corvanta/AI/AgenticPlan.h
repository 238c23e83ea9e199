#pragma once

#include "AI/ChartSpec.h"
#include "Capture/CapturedContext.h"
#include "Foundation/Json.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The plan of an agentic run: the intent router's prompt and the lenient reader of its JSON reply
// into typed actions.
namespace corvanta {

class PollinationsService;

enum class AgenticActionType { text, image, chart, search };

std::string_view rawValue(AgenticActionType type);

// One planned step. String fields are trimmed and never empty; the image, chart and search
// fields are read only for actions of that type.
struct AgenticAction {
    AgenticActionType type = AgenticActionType::text;
    std::optional<std::string> intent;
    std::optional<std::string> prompt;
    std::optional<std::string> imagePrompt;
    std::optional<std::int64_t> imageCount;
    std::optional<ChartSpec> chartSpec;
    std::optional<ChartType> chartTypeHint;
    std::optional<std::string> searchQuery;
    std::optional<std::int64_t> searchTopK;

    friend bool operator==(const AgenticAction&, const AgenticAction&) = default;
};

// Asks the intent router (nova-fast, 600 tokens, temperature 0.2, JSON mode) for the plan of the
// trimmed request. Throws the gateway's PollinationsError, or ProcessingError::generationFailed
// ("Invalid agentic plan") when the reply holds no readable action.
std::vector<AgenticAction> planAgenticActions(const PollinationsService& gateway, std::string_view input,
                                              const std::optional<CapturedContext>& context,
                                              std::stop_token stop = {});

// The router's system prompt and the user prompt it is sent with the request.
const std::string& agenticRouterSystemPrompt();
std::string agenticPlanUserPrompt(std::string_view input, const std::optional<CapturedContext>& context);

// The actions of a reply (the JSON object anywhere in it: whole, fenced or brace span); nothing
// when it holds no object, no action list or no action of a known type.
std::optional<std::vector<AgenticAction>> parseAgenticPlan(std::string_view reply);

// One action from a JSON object; nothing for another value or an unknown type.
std::optional<AgenticAction> parseAgenticAction(const OrderedJson& value);

// The action type a free-form word names, by word groups tested in the order text, image,
// chart, search.
std::optional<AgenticActionType> agenticActionTypeFromWord(std::string_view word);

// A count from a JSON number (truncated toward zero; true/false read as 1/0) or a numeric string.
// Values that are not finite or do not fit a 64-bit integer read as nothing.
std::optional<std::int64_t> intValue(const OrderedJson* value);

}  // namespace corvanta
