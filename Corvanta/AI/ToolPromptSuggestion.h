#pragma once

#include "Providers/PollinationsModel.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Suggestions for the system prompt of a custom text-selection tool: a model writes the prompt
// for the tool's name, and the prompt is accepted only when it fits the kind of tool the name
// suggests (the tool category, told from keywords in the name).
namespace corvanta {

class PollinationsService;

struct ToolPromptSuggestion {
    std::string title;   // the tool name as given, trimmed
    std::string prompt;  // the suggested system prompt, trimmed

    bool operator==(const ToolPromptSuggestion&) const = default;
};

enum class ToolPromptCategory { translate, rewrite, summarize, reply, analyze, critique, brainstorm, tone, general };

// The first category (in declaration order) whose keywords occur in the name: English keywords
// in the lower-cased name, Chinese ones in the name as given; general when none does.
ToolPromptCategory detectToolCategory(std::string_view toolName);

// The hint about the category sent to the model, in the interface language.
std::string_view toolCategoryHint(bool isEnglish, ToolPromptCategory category);

// The prompt used when the model suggests none; the tone and general prompts name the tool.
std::string defaultToolPrompt(std::string_view toolName, ToolPromptCategory category, bool isEnglish);

// Whether a suggested prompt fits the category: translate, rewrite, summarize and reply prompts
// must name their task; a tone prompt must not ask for analysis or critique; the others always fit.
bool promptMatchesCategory(std::string_view prompt, ToolPromptCategory category);

// The title ("title" or "name") and prompt ("prompt", "system_prompt", "systemPrompt" or
// "instruction") of a reply holding a JSON object, each trimmed (empty when missing); nothing when
// no object is found or both are empty.
std::optional<std::pair<std::string, std::string>> parseToolPromptReply(std::string_view reply);

// The system prompt of the suggestion request.
std::string_view toolPromptSystemPrompt();

// The models asked, one after another, until one suggests a fitting prompt.
const std::vector<PollinationsModel>& toolPromptModelOrder();

// Asks the models of toolPromptModelOrder() for a prompt for the tool (2000 tokens, temperature
// 0.4, JSON mode). A reply with a title but no prompt gives the category's default prompt.
// Blocking; run it on a worker thread.
//
// Throws ProcessingError::emptyInput for a blank name (nothing is sent). When every model fails,
// throws the last failure: the gateway's PollinationsError, or ProcessingError::generationFailed
// with "Invalid tool prompt response" or "Tool prompt does not match category". A stopped token
// ends the walk at once with the gateway's cancelled error.
ToolPromptSuggestion suggestToolPrompt(const PollinationsService& gateway, std::string_view toolName, bool isEnglish,
                                       std::stop_token stop = {});

}  // namespace corvanta
