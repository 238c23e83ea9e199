#pragma once

#include "Foundation/Json.h"
#include "Providers/ChatPayload.h"
#include "Providers/PollinationsModel.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

class PollinationsService;

// Turns a user's image request into a prompt an image model handles well: locally by stripping
// the request phrasing, or with a language model that expands it into a structured description
// (rendered into one comma-separated prompt) or rewrites it. None of the operations fails: every
// model failure is logged and the next model, then the next fallback, is taken.

// One request to one model; fails with PollinationsError.
using PromptModelRequest = std::function<std::string(PollinationsModel, const ChatPrompt&, bool jsonMode)>;

// The models the optimisers try, in order, and how each is asked.
struct PromptOptimizer {
    std::vector<PollinationsModel> models;
    PromptModelRequest request;
};

// The gateway's prompt-enhancement models, each asked through requestText without an image.
PromptOptimizer promptOptimizer(const PollinationsService& service, std::stop_token stop = {});

// The structured template rendered into a prompt (or its JSON text when it does not render),
// else the plain rewrite, else the trimmed request. A blank request comes back unchanged.
std::string optimizeImagePrompt(const PromptOptimizer& optimizer, std::string_view request, bool safeContent);

// A short edit instruction on one line, else the trimmed request.
std::string optimizeEditPrompt(const PromptOptimizer& optimizer, std::string_view request, bool safeContent);

// The subject of an image request without polite words, action verbs and "generate an image
// of"-style phrasing (Chinese, English and pinyin). Local and synchronous.
std::string cleanImagePrompt(std::string_view request);

// ---- Steps, exposed for their own tests ----

// The template's compact JSON text (or the raw reply when it only looks like a JSON object).
std::optional<std::string> generatePromptTemplate(const PromptOptimizer& optimizer, std::string_view request,
                                                  bool safeContent);
std::optional<std::string> optimizePromptPlain(const PromptOptimizer& optimizer, std::string_view request,
                                               bool safeContent);

std::string promptArchitectSystemPrompt(bool safeContent);
std::string plainOptimizerSystemPrompt(bool safeContent);
std::string editAssistantSystemPrompt(bool safeContent);

// The first of: the whole text, its first fenced block, its outermost {...} span, that parses as
// a JSON object (members in document order).
std::optional<OrderedJson> parseJSONReply(std::string_view reply);
// At least two of the template's seven sections are present.
bool hasPromptTemplateSections(const OrderedJson& object);
// The known sections in their order, then the other keys with their names as prefixes; the
// non-empty pieces joined by ", ". Nothing when no piece is left.
std::optional<std::string> renderPromptTemplate(const OrderedJson& object);
std::vector<std::string> flattenPromptTemplateValue(const OrderedJson& value, std::string_view prefix = {});

}  // namespace corvanta
