#pragma once

#include "AI/AgenticPlan.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// The prompts of the image steps of an agentic run: the base prompt of a step, its variants for
// several images, and the number of images a request names.
namespace corvanta {

class PollinationsService;

inline constexpr std::string_view kSafetySuffix = ", safe, no nudity, no sexual content";

// The base prompt of an image step, safety suffix included: an explicit prompt (quoted or after a
// prompt label) wins; otherwise the earlier text, the step's image prompt or the step prompt,
// optimised by the prompt models with `enhance`, else cleaned of request phrasing. Never fails.
std::string resolveImagePrompt(const PollinationsService& gateway, const AgenticAction& action,
                               std::string_view prompt, const std::optional<std::string>& lastText, bool enhance,
                               std::stop_token stop = {});

// `count` distinct prompts from the base prompt (one when count is below 2): asked of nova-fast
// with `enhance`, completed or replaced by fixed composition and lighting variations. Never fails.
std::vector<std::string> generateImagePromptVariants(const PollinationsService& gateway, std::string_view base,
                                                     const AgenticAction& action, std::int64_t count, bool enhance,
                                                     std::stop_token stop = {});

// The number of images a text names ("3 images", "3张", "三张图", "十二张"); not clamped.
std::optional<std::int64_t> detectImageCount(const std::optional<std::string>& text);

// The trimmed text without one trailing safety suffix.
std::string stripSafetySuffix(std::string_view text);

// ---- Steps, exposed for their own tests ----

std::optional<std::string> extractExplicitImagePrompt(const std::optional<std::string>& text);
std::optional<std::string> extractLabeledImagePrompt(const std::optional<std::string>& text);
// The longest quoted span of at least 12 characters (the first among equally long ones).
std::optional<std::string> extractQuotedPrompt(std::string_view text);
// The first non-blank line after a line that is only an image-prompt label.
std::optional<std::string> promptAfterLabelLine(std::string_view text);
// The first sentence (cut at "。", a line feed, "；" or ";"), trimmed of quotes.
std::optional<std::string> cleanExplicitPrompt(std::string_view text);
// A list of prompts from a reply: a JSON array, or the "prompts"-style member of an object.
std::optional<std::vector<std::string>> parsePromptList(std::string_view reply);
std::optional<std::string> promptText(const OrderedJson& value);
std::vector<std::string> uniquePrompts(const std::vector<std::string>& prompts);
std::vector<std::string> fallbackPromptVariants(std::string_view base, std::int64_t count);
std::optional<std::int64_t> chineseNumeralValue(std::string_view text);
// The variant request's system and user prompts.
std::string imageVariantSystemPrompt(std::int64_t count);
std::string imageVariantUserPrompt(std::string_view collapsedBase, const AgenticAction& action, std::int64_t count);

}  // namespace corvanta
