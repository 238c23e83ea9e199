#pragma once

// compress_history: a long text (the agent's notes, a log of earlier steps) shrunk by a language
// model into short bullet points, returned or saved as a workspace file.

#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace corvanta::cowork {

inline constexpr std::size_t kMaxHistoryInputChars = 6000;

// The user prompt for a text: "Summarize the following text:\n\n" and the trimmed text cut at
// 6000 characters.
std::string historySummaryPrompt(std::string_view text);

// The first model reply, trimmed, of the agent's text models asked one after the other (one
// request each). Throws CoworkError(outputUnavailable) for no models or no gateway, the last
// model's error when all fail, and CancellationError when a request fails after `stop` fired.
std::string compressHistory(std::string_view text, const ToolServices& services, std::stop_token stop);

// "Error: Missing text." without a text; the summary itself without an output path; else
// "Wrote summary to <path>." with the written file touched.
ToolResult compressHistoryTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                               const ToolContext& context);

}  // namespace corvanta::cowork
