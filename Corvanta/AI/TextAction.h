#pragma once

#include "AI/PromptBuilder.h"
#include "AI/SceneRouter.h"
#include "Capture/CapturedContext.h"
#include "Foundation/Regex.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The text step of an agentic run and the small text tests it shares with other parts.
namespace corvanta {

class PollinationsService;

struct TextActionInput {
    std::string prompt;                      // the step's working prompt
    std::optional<CapturedContext> context;  // the run's capture; its screenshot goes along
    std::optional<SceneCandidate> scene;     // the run's top scene
    PersonaOptions persona;                  // style and persona texts (no base prompt)
    bool includeDataset = false;             // a later chart needs numbers from this step
    std::optional<std::string> dataFormat;   // the line format of those numbers
};

// Answers the step through the text chain (2000 tokens, temperature 0.7, image compressed). An
// answer that asks the user questions or switched language is asked for once more with explicit
// rules, and the better of the two is returned. Throws the gateway's PollinationsError.
std::string runTextAction(const PollinationsService& gateway, const TextActionInput& input, std::stop_token stop = {});

// The user prompt of the first request: the step prompt, the context block and, with a dataset,
// the dataset instruction.
std::string textActionUserPrompt(const TextActionInput& input);

// " Use format: <format>." (the default "Label: value, Label2: value" format when none is given).
std::string chartDataFormatSentence(const std::optional<std::string>& dataFormat);

// Whether the text asks the assistant to put questions to the user ("quiz me", "问我" …).
bool asksToBeQuestioned(std::string_view text);

// Appends the text of one regular-expression match of `searched` to the list; nothing for no
// match or a range that does not fall on character boundaries of the text.
void appendMatchedText(const std::optional<text::RegexMatch>& match, std::string_view searched,
                       std::vector<std::string>& list);

}  // namespace corvanta
