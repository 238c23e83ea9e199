#pragma once

#include "AI/AgenticPlan.h"
#include "AI/ChartSpec.h"
#include "Capture/CapturedContext.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// The chart step of an agentic run: where the numbers of a chart come from (the plan, the request
// or selection, the earlier assistant text, a chart-spec model, the dataset text), the two model
// requests that produce them, and the drawing.
namespace corvanta {

class ChartRenderer;
class PollinationsService;

inline constexpr int kAgenticChartWidth = 960;
inline constexpr int kAgenticChartHeight = 720;

// Asks nova-fast (400 tokens, temperature 0.2, plain text) for a compact dataset in the given line
// format; returns the trimmed reply. Throws the gateway's PollinationsError.
std::string generateChartDataset(const PollinationsService& gateway, std::string_view prompt,
                                 const std::optional<CapturedContext>& context,
                                 const std::optional<std::string>& assistantBlock, std::optional<ChartType> chartType,
                                 const std::optional<std::string>& dataFormat, std::stop_token stop = {});

// Asks nova-fast (600 tokens, temperature 0.2, JSON mode) for a chart spec; nothing when the
// reply holds no object or no spec. Throws the gateway's PollinationsError.
std::optional<ChartSpec> extractChartSpec(const PollinationsService& gateway, std::string_view prompt,
                                          const std::optional<CapturedContext>& context,
                                          const std::optional<std::string>& assistantBlock,
                                          std::optional<ChartType> preferredType, std::stop_token stop = {});

// The prompts of the two requests.
std::string chartRequestUserPrompt(std::string_view prompt, std::optional<ChartType> chartType,
                                   const std::optional<CapturedContext>& context,
                                   const std::optional<std::string>& assistantBlock);
std::string chartDatasetSystemPrompt(const std::optional<std::string>& dataFormat);
const std::string& chartSpecSystemPrompt();

// "Assistant data:\n…" and "Search results:\n…" parts joined by a blank line; nothing when both
// are blank.
std::optional<std::string> assistantDataBlock(const std::optional<std::string>& assistantText,
                                              const std::optional<std::string>& searchResults);

// The trimmed selection when it is not blank and differs from the prompt, else the prompt.
std::string chartSourceText(std::string_view prompt, const std::optional<CapturedContext>& context);

// The text after a "Title:" / "标题：" line start, trimmed.
std::optional<std::string> extractChartTitle(std::string_view text);

// A chart type by keywords of the text (pie, then line, then bar), else the fallback.
std::optional<ChartType> inferChartType(std::string_view text, std::optional<ChartType> fallback);

// What the chart step receives from the run.
struct ChartStepInput {
    AgenticAction action;
    std::string prompt;                        // the action's working prompt
    std::optional<CapturedContext> context;
    std::optional<ChartType> hint;             // the action's type hint, else its spec's type
    std::optional<std::string> assistantBlock; // assistantDataBlock of the run's latest text
    std::optional<std::string> dataText;       // the dataset text of the action, when there is one
};

// The spec the chart is drawn from: the first source that yields data. Throws what the chart-spec
// request throws.
std::optional<ChartSpec> chooseChartSpec(const PollinationsService& gateway, const ChartStepInput& input,
                                         std::stop_token stop = {});

// The chosen spec drawn at 960 × 720 as PNG bytes; nothing when no source has data or the chart
// cannot be drawn. Throws what the chart-spec request throws.
std::optional<std::string> runChartStep(const PollinationsService& gateway, const ChartRenderer& renderer,
                                        const ChartStepInput& input, std::stop_token stop = {});

}  // namespace corvanta
