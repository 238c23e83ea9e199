#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Dates.h"
#include "Foundation/Json.h"

// The samples the learners collect from the user's requests, and the learning state they keep on
// disk between launches.
namespace corvanta {

// Where a sample came from; stored by its name.
enum class LearningSource { hotkeyInput, voiceInput, voiceDictation, unknown };

std::string_view rawValue(LearningSource source);
// Nothing for any text but the four stored names.
std::optional<LearningSource> learningSourceFromRaw(std::string_view text);

namespace learning {

// The most characters a sample keeps; a longer one is cut and "..." appended.
inline constexpr std::size_t kMaxSampleLength = 280;
// The most characters a learned prompt keeps (cut without an ellipsis).
inline constexpr std::size_t kMaxLearnedPromptLength = 600;

// The text as a sample: trimmed, every run of white space (line breaks and tabs too) made one
// space, cut to 280 characters plus "..." when longer. Nothing for a text of fewer than 2
// characters after that. Characters are user-perceived characters.
std::optional<std::string> normalizeSample(std::string_view text);

// A model's reply as a learned prompt: trimmed (nothing when that leaves it empty), straight quotes
// stripped from both ends, white space runs made one space, cut to 600 characters.
std::optional<std::string> normalizeLearnedPrompt(std::string_view reply);

}  // namespace learning

// The persisted state of a learner: the samples not yet used by an update, oldest first, and when
// the last update was applied.
struct LearningState {
    std::vector<std::string> pendingInputs;
    std::optional<TimePoint> lastUpdatedAt;

    friend bool operator==(const LearningState&, const LearningState&) = default;
};

// {"pendingInputs": [...], "lastUpdatedAt": reference-date seconds}, the date left out when absent.
Json encodeLearningState(const LearningState& state);
// "pendingInputs" (an array of strings) is required; a "lastUpdatedAt" that is present must be a
// number. Throws std::runtime_error naming what is wrong.
LearningState decodeLearningState(const Json& json);

}  // namespace corvanta
