#pragma once

#include "Foundation/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The records of a chart and the lenient readers that find chart data in model replies and in
// text written by people: JSON chart specs, "Label: value" lines, CSV-like rows, Markdown tables
// and label-number pairs in running text. All readers are pure and never fail; unreadable input
// gives fewer points or nothing.
namespace corvanta {

enum class ChartType { pie, bar, line };

// "pie", "bar" or "line": what prompts show.
std::string_view rawValue(ChartType type);

struct ChartDataPoint {
    std::string label;
    double value = 0;

    friend bool operator==(const ChartDataPoint&, const ChartDataPoint&) = default;
};

struct ChartSpec {
    ChartType chartType = ChartType::bar;
    std::optional<std::string> title;
    std::vector<ChartDataPoint> data;

    friend bool operator==(const ChartSpec&, const ChartSpec&) = default;
};

// The chart type a free-form word names (lower-cased, substring test): pie ("pie", "donut",
// "ring", "饼"), else bar ("bar", "column", "柱"), else line ("line", "curve", "折线"); nothing for
// an absent or empty word or one that names none.
std::optional<ChartType> chartTypeFromWord(const std::optional<std::string>& word);

// A chart spec from a JSON object ({"chart_type", "title", "data"} and their alternative names),
// from an array of data points, or from a string holding such an object. `preferred` stands in
// when the value names no type.
std::optional<ChartSpec> parseChartSpec(const OrderedJson* value, std::optional<ChartType> preferred);

// The data points of chart data written as text: line by line (at most 60 points, de-duplicated);
// when that finds fewer than two, label-number pairs anywhere in the text.
std::vector<ChartDataPoint> parseChartDataText(std::string_view text);

// ---- Steps, exposed for their own tests ----

// Points from an array of {"label","value"}-style objects or [label, value] pairs, or from an
// object's label-value members in document order.
std::vector<ChartDataPoint> parseChartDataPoints(const OrderedJson* value);

// A JSON number (true and false read as 1 and 0), or a string whose characters other than digits,
// ".", "+" and "-" are dropped and whose rest reads whole as a decimal number.
std::optional<double> chartNumber(const OrderedJson* value);

std::optional<ChartDataPoint> chartDataPointFromLine(std::string_view line);
std::optional<ChartDataPoint> chartDataPointFromCells(const std::vector<std::string>& cells);
std::optional<ChartDataPoint> chartDataPointFromKeyValueLine(std::string_view line);
std::optional<ChartDataPoint> chartDataPointFromSpacedLine(std::string_view line);

// The pieces between any of the separators, trimmed, blank pieces dropped.
std::vector<std::string> splitChartCells(std::string_view text, const std::vector<std::string_view>& separators);

// A Markdown table rule such as "|---|:---:|" or "---".
bool isTableSeparatorRow(std::string_view line);

// The first number in the text after thousands separators and percent signs are removed.
std::optional<double> parseChartNumber(std::string_view text);

// Drops points with a blank label and every later point whose label equals an earlier one
// (trimmed, ignoring case).
std::vector<ChartDataPoint> dedupeChartDataPoints(std::vector<ChartDataPoint> points);

// The label as read from text: trimmed of white space, then of ":", "-", "=", "，", ",", ";", "；"
// and "|" at both ends.
std::string trimChartLabel(std::string_view label);

}  // namespace corvanta
