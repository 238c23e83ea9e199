#pragma once

#include "AI/DecisionObject.h"
#include "AI/SceneRouter.h"
#include "Capture/CapturedContext.h"
#include "Storage/SceneConfig.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text functions with which a request is understood and prompted: the scene's style record,
// the image-edit test, the context block and the system prompt. Pure; none fails.
namespace corvanta {

// Tone and format copied from the contract; length "short" (upper bound ≤ 80), "medium" (≤ 200)
// or "long"; all absent without a contract.
StyleParameters makeStyleParameters(const std::optional<OutputContract>& contract);

// Whether the request asks to change an existing image. With custom trigger words (even an empty
// list) only they count, and only with a screenshot; otherwise the built-in phrase, verb and noun
// lists decide.
bool detectImageIntent(std::string_view request, const std::optional<CapturedContext>& context,
                       const std::optional<std::vector<std::string>>& keywords);

// Whether one of the trigger words occurs in the text: CJK words exactly, others ignoring case.
bool matchesCustomKeywords(std::string_view text, const std::vector<std::string>& keywords);

// "App: …", "Window: …" and "Selected Text: …" lines of the context; absent without any.
std::optional<std::string> buildContextBlock(const std::optional<CapturedContext>& context, std::string_view input);

// The contract's constraints as prompt lines.
std::vector<std::string> buildOutputContract(const OutputContract& contract);

struct PersonaOptions {
    std::optional<std::string> userStyle;
    std::optional<std::string> languageStyle;
    std::optional<std::string> cloneSystemPrompt;
    std::optional<std::string> userVoice;
    std::optional<std::string> basePrompt;
};

// The system prompt: the base (caller's base prompt, persona text or default text) with the
// style and persona sections, and with `fullPrompt` the scene and its output contract. Without a
// base prompt, a persona and `fullPrompt` false give only the short persona form.
std::string buildSystemPrompt(const std::optional<SceneCandidate>& scene, const PersonaOptions& persona,
                              bool fullPrompt);

// The built-in texts that start a system prompt.
const std::string& defaultSystemPromptText();
const std::string& personaSystemPromptText();

}  // namespace corvanta
