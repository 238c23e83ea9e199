#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvanta {

// A short, model-facing description of how the user writes, from samples of their own text
// (newest first). One line each, joined by "\n":
//   "Language: <dominant language>" ("mostly <first>, also <second>" when no language has 80 %
//       of the samples; languages are told by script: Chinese, Japanese, Korean, English for Latin
//       script, "other" for anything else),
//   "Tone: formal" / "Tone: casual" / "Tone: neutral" (polite versus informal markers),
//   "Typical length: short|medium|long (about N characters)" (the median sample, in
//       user-perceived characters; up to 30 is short, up to 120 medium),
//   "Emoji: none|occasional|frequent" (no sample, under half of them, half or more),
//   "Formatting: uses bullets for lists." only when a sample has a bulleted or numbered line.
// nullopt when there are no samples.
std::optional<std::string> describeWritingStyle(std::span<const std::string_view> samples);

}  // namespace corvanta
