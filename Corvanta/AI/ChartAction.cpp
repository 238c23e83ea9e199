#include "AI/ChartAction.h"

#include "AI/ChartRenderer.h"
#include "Foundation/Regex.h"
#include "Foundation/Text.h"
#include "Providers/ModelReplyJSON.h"
#include "Providers/PollinationsService.h"
#include "Providers/TextHelpers.h"

#include <algorithm>

namespace corvanta {

namespace {

constexpr int kDatasetMaxTokens = 400;
constexpr int kSpecMaxTokens = 600;
constexpr float kChartTemperature = 0.2f;

struct TypeKeywords {
    ChartType type;
    std::vector<std::string_view> words;
};

const std::optional<text::Regex>& titlePattern() {
    static const auto regex = text::Regex::tryCompile(R"((?im)^(?:title|标题)\s*[:：]\s*(.+)$)");
    return regex;
}

std::optional<ChartType> preferredTypeOf(const AgenticAction& action) {
    if (action.chartSpec) return action.chartSpec->chartType;
    return action.chartTypeHint;
}

// A spec from points read out of text, typed by keywords of `typeText` and titled by the first
// title line among `titleSources`.
ChartSpec specFromText(std::vector<ChartDataPoint> points, std::string_view typeText, std::optional<ChartType> fallback,
                       std::initializer_list<std::string_view> titleSources) {
    ChartSpec spec;
    spec.chartType = inferChartType(typeText, fallback).value_or(ChartType::bar);
    for (std::string_view source : titleSources) {
        if ((spec.title = extractChartTitle(source))) break;
    }
    spec.data = std::move(points);
    return spec;
}

}  // namespace

std::string chartRequestUserPrompt(std::string_view prompt, std::optional<ChartType> chartType,
                                   const std::optional<CapturedContext>& context,
                                   const std::optional<std::string>& assistantBlock) {
    std::string text = "User request: " + std::string(prompt);
    if (chartType) text += "\nPreferred chart type: " + std::string(rawValue(*chartType));
    if (context && context->selection && !context->selection->empty() && *context->selection != prompt) {
        text += "\nSelected data:\n" + *context->selection;
    }
    if (assistantBlock && !assistantBlock->empty()) text += "\nSupplemental data:\n" + *assistantBlock;
    return text;
}

std::string chartDatasetSystemPrompt(const std::optional<std::string>& dataFormat) {
    return "You are a data extraction assistant. Produce a compact numeric dataset for charting.\n\n"
           "Output only plain text lines in the format:\n" +
           dataFormat.value_or("Label: value") +
           "\n\nRules:\n- Provide at least 3 data points.\n- Use numbers only for values (no units).\n"
           "- Use the user's input language for labels.\n"
           "- Prefer real values from supplemental data. If missing, provide reasonable estimates and keep labels "
           "clear.\n- Do not add explanations or extra text.";
}

const std::string& chartSpecSystemPrompt() {
    static const std::string prompt =
        "You are a chart data extraction assistant. Convert the provided content into a chart JSON spec.\n\n"
        "Return JSON only:\n"
        R"({"chart_type":"pie|bar|line","title":"...","data":[{"label":"...","value":0}]})"
        "\n\nRules:\n- If a chart type is specified, follow it.\n- Convert percentages or ratios into numbers.\n"
        "- Use positive numbers only.\n- Use the user's input language for the title and labels.\n"
        "- Use any supplemental data (assistant text) to extract numeric values.\n"
        "- If data is missing, return an empty data array.";
    return prompt;
}

std::string generateChartDataset(const PollinationsService& gateway, std::string_view prompt,
                                 const std::optional<CapturedContext>& context,
                                 const std::optional<std::string>& assistantBlock, std::optional<ChartType> chartType,
                                 const std::optional<std::string>& dataFormat, std::stop_token stop) {
    const ChatPrompt request{chartDatasetSystemPrompt(dataFormat),
                             chartRequestUserPrompt(prompt, chartType, context, assistantBlock), kDatasetMaxTokens,
                             kChartTemperature};
    return text::trimmed(gateway.requestText(PollinationsModel::novaFast, request, std::nullopt, false, stop));
}

std::optional<ChartSpec> extractChartSpec(const PollinationsService& gateway, std::string_view prompt,
                                          const std::optional<CapturedContext>& context,
                                          const std::optional<std::string>& assistantBlock,
                                          std::optional<ChartType> preferredType, std::stop_token stop) {
    const ChatPrompt request{chartSpecSystemPrompt(),
                             chartRequestUserPrompt(prompt, preferredType, context, assistantBlock), kSpecMaxTokens,
                             kChartTemperature};
    const std::string reply = gateway.requestText(PollinationsModel::novaFast, request, std::nullopt, true, stop);
    const auto object = parseJSONCandidates(reply, parseJSONDictionary);
    if (!object) return std::nullopt;
    return parseChartSpec(&*object, preferredType);
}

std::optional<std::string> assistantDataBlock(const std::optional<std::string>& assistantText,
                                              const std::optional<std::string>& searchResults) {
    std::string block;
    const auto addPart = [&](const std::optional<std::string>& part, std::string_view header) {
        if (!part) return;
        const std::string trimmed = text::trimmed(*part);
        if (trimmed.empty()) return;
        if (!block.empty()) block += "\n\n";
        block += std::string(header) + trimmed;
    };
    addPart(assistantText, "Assistant data:\n");
    addPart(searchResults, "Search results:\n");
    if (block.empty()) return std::nullopt;
    return block;
}

std::string chartSourceText(std::string_view prompt, const std::optional<CapturedContext>& context) {
    if (context && context->selection) {
        std::string selection = text::trimmed(*context->selection);
        if (!selection.empty() && selection != prompt) return selection;
    }
    return std::string(prompt);
}

std::optional<std::string> extractChartTitle(std::string_view text) {
    const auto& pattern = titlePattern();
    if (!pattern) return std::nullopt;
    std::optional<text::RegexMatch> match;
    try {
        match = pattern->firstMatch(text);
    } catch (const text::RegexError&) {
        return std::nullopt;  // a match that the pattern engine gives up on finds no title
    }
    if (!match || match->groups.empty() || !match->groups.front()) return std::nullopt;
    std::string title = text::trimmed(match->groups.front()->text);
    if (title.empty()) return std::nullopt;
    return title;
}

std::optional<ChartType> inferChartType(std::string_view text, std::optional<ChartType> fallback) {
    static const TypeKeywords groups[] = {
        {ChartType::pie, {"pie", "饼", "占比", "%"}},
        {ChartType::line, {"line", "折线", "曲线", "趋势", "时间"}},
        {ChartType::bar, {"bar", "柱", "条形", "histogram"}},
    };
    const std::string lower = text::lowercased(text);
    for (const TypeKeywords& group : groups) {
        if (containsAny(lower, group.words)) return group.type;
    }
    return fallback;
}

std::optional<ChartSpec> chooseChartSpec(const PollinationsService& gateway, const ChartStepInput& input,
                                         std::stop_token stop) {
    const AgenticAction& action = input.action;
    if (action.chartSpec && !action.chartSpec->data.empty()) return action.chartSpec;

    const std::optional<ChartType> preferred = preferredTypeOf(action);
    const std::string source = chartSourceText(input.prompt, input.context);
    if (auto points = parseChartDataText(source); points.size() >= 2) {
        return specFromText(std::move(points), input.prompt, preferred, {input.prompt, source});
    }
    if (input.assistantBlock) {
        if (auto points = parseChartDataText(*input.assistantBlock); points.size() >= 2) {
            return specFromText(std::move(points), *input.assistantBlock, preferred, {*input.assistantBlock});
        }
    }
    std::optional<ChartSpec> modelSpec =
        extractChartSpec(gateway, input.prompt, input.context, input.assistantBlock, preferred, stop);
    if (modelSpec && !modelSpec->data.empty()) return modelSpec;
    if (input.dataText) {
        if (auto points = parseChartDataText(*input.dataText); points.size() >= 2) {
            return specFromText(std::move(points), input.prompt, input.hint, {*input.dataText, input.prompt});
        }
    }
    return modelSpec;
}

std::optional<std::string> runChartStep(const PollinationsService& gateway, const ChartRenderer& renderer,
                                        const ChartStepInput& input, std::stop_token stop) {
    const auto spec = chooseChartSpec(gateway, input, stop);
    if (!spec) return std::nullopt;
    return renderer.renderChart(*spec, kAgenticChartWidth, kAgenticChartHeight);
}

}  // namespace corvanta
