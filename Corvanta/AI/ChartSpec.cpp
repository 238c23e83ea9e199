#include "AI/ChartSpec.h"

#include "AI/ReplyCleanup.h"
#include "Foundation/Regex.h"
#include "Foundation/Text.h"
#include "Providers/ModelReplyJSON.h"
#include "Providers/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace corvanta {

namespace {

constexpr std::size_t kMaxLinePoints = 60;

const std::vector<std::string_view> kLabelTrimSet{":", "-", "=", "，", ",", ";", "；", "|"};

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// A decimal number written as an optional sign, digits and at most one fractional part; the
// whole text must be the number.
std::optional<double> readDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto dots = std::count(text.begin(), text.end(), '.');
    const auto digits = std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits == 0 || dots > 1 || static_cast<std::size_t>(digits + dots) != text.size()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::string withoutAll(std::string_view text, std::initializer_list<std::string_view> pieces) {
    std::string result(text);
    for (std::string_view piece : pieces) {
        for (auto at = result.find(piece); at != std::string::npos; at = result.find(piece, at)) result.erase(at, piece.size());
    }
    return result;
}

std::optional<text::Regex> compileOnce(std::string_view pattern) { return text::Regex::tryCompile(pattern); }

const std::optional<text::Regex>& numberPattern() {
    static const std::optional<text::Regex> regex = compileOnce(R"([-+]?\d+(?:\.\d+)?)");
    return regex;
}

const std::optional<text::Regex>& labelFirstPattern() {
    static const std::optional<text::Regex> regex =
        compileOnce(R"(^\s*([^\d]+?)\s+([-+]?\d+(?:\.\d+)?)(?:\s*[%％])?\s*$)");
    return regex;
}

const std::optional<text::Regex>& numberFirstPattern() {
    static const std::optional<text::Regex> regex =
        compileOnce(R"(^\s*([-+]?\d+(?:\.\d+)?)(?:\s*[%％])?\s+(.+?)\s*$)");
    return regex;
}

const std::optional<text::Regex>& runningTextPattern() {
    static const std::optional<text::Regex> regex =
        compileOnce(R"(([\p{L}\p{Han}][^\d\n\r]{0,20})\s*[:=]?\s*([-+]?\d+(?:\.\d+)?)(?:\s*[%％])?)");
    return regex;
}

std::optional<std::string> groupText(const text::RegexMatch& match, std::size_t group) {
    if (group == 0 || group > match.groups.size() || !match.groups[group - 1]) return std::nullopt;
    return match.groups[group - 1]->text;
}

std::optional<ChartDataPoint> makePoint(std::string_view rawLabel, std::optional<double> value) {
    std::string label = trimChartLabel(rawLabel);
    if (label.empty() || !value) return std::nullopt;
    return ChartDataPoint{std::move(label), *value};
}

std::optional<ChartDataPoint> pointFromPattern(const std::optional<text::Regex>& pattern, std::string_view line,
                                               std::size_t labelGroup, std::size_t numberGroup) {
    if (!pattern) return std::nullopt;
    const auto match = pattern->firstMatch(line);
    if (!match) return std::nullopt;
    const auto label = groupText(*match, labelGroup);
    const auto number = groupText(*match, numberGroup);
    if (!label || !number) return std::nullopt;
    return makePoint(*label, parseChartNumber(*number));
}

// The pieces of the text between occurrences of one separator, pieces of zero length dropped and
// the others trimmed (a piece of blanks stays as an empty cell).
std::vector<std::string> tableCells(std::string_view text, char separator) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(separator, start), text.size());
        if (end > start) cells.push_back(text::trimmed(text.substr(start, end - start)));
        start = end + 1;
    }
    return cells;
}

template <class Reader>
auto firstReading(const OrderedJson& object, std::initializer_list<std::string_view> keys, Reader read)
    -> decltype(read(static_cast<const OrderedJson*>(nullptr))) {
    for (std::string_view key : keys) {
        if (auto value = read(findMember(object, key))) return value;
    }
    return std::nullopt;
}

std::optional<ChartDataPoint> pointFromItem(const OrderedJson& item) {
    if (item.is_object()) {
        const auto label = firstReading(item, {"label", "name", "category", "x"},
                                        [](const OrderedJson* value) { return trimmedNonEmptyString(value); });
        const auto value = firstReading(item, {"value", "amount", "y", "count", "percentage"},
                                        [](const OrderedJson* member) { return chartNumber(member); });
        if (!label || !value) return std::nullopt;
        return ChartDataPoint{*label, *value};
    }
    if (item.is_array() && item.size() >= 2) {
        const auto label = trimmedNonEmptyString(&item[0]);
        const auto value = chartNumber(&item[1]);
        if (!label || !value) return std::nullopt;
        return ChartDataPoint{*label, *value};
    }
    return std::nullopt;
}

std::optional<ChartSpec> chartSpecFromObject(const OrderedJson& object, std::optional<ChartType> preferred) {
    // The first non-blank type member decides, even when its word names no type.
    const auto typeText = firstReading(object, {"chart_type", "chartType", "type", "chart"},
                                       [](const OrderedJson* value) { return trimmedNonEmptyString(value); });
    ChartSpec spec;
    spec.title = firstReading(object, {"title", "name"},
                              [](const OrderedJson* value) { return trimmedNonEmptyString(value); });
    for (std::string_view key : {"data", "values", "series"}) {
        if (const OrderedJson* data = findMember(object, key)) {
            spec.data = parseChartDataPoints(data);
            break;
        }
    }
    std::optional<ChartType> type = chartTypeFromWord(typeText);
    if (!type) type = preferred;
    if (!type && spec.data.empty()) return std::nullopt;
    spec.chartType = type.value_or(ChartType::bar);
    return spec;
}

}  // namespace

std::string_view rawValue(ChartType type) {
    switch (type) {
        case ChartType::pie: return "pie";
        case ChartType::bar: return "bar";
        case ChartType::line: return "line";
    }
    return "bar";
}

std::optional<ChartType> chartTypeFromWord(const std::optional<std::string>& word) {
    if (!word) return std::nullopt;
    const std::string lower = text::lowercased(*word);
    if (lower.empty()) return std::nullopt;
    if (containsAny(lower, {"pie", "donut", "ring", "饼"})) return ChartType::pie;
    if (containsAny(lower, {"bar", "column", "柱"})) return ChartType::bar;
    if (containsAny(lower, {"line", "curve", "折线"})) return ChartType::line;
    return std::nullopt;
}

std::optional<ChartSpec> parseChartSpec(const OrderedJson* value, std::optional<ChartType> preferred) {
    if (value == nullptr) return std::nullopt;
    if (value->is_object()) return chartSpecFromObject(*value, preferred);
    if (value->is_array()) {
        std::vector<ChartDataPoint> points = parseChartDataPoints(value);
        if (points.empty()) return std::nullopt;
        return ChartSpec{preferred.value_or(ChartType::bar), std::nullopt, std::move(points)};
    }
    if (value->is_string()) {
        const auto object = parseJSONDictionary(value->get_ref<const std::string&>());
        if (!object) return std::nullopt;
        return chartSpecFromObject(*object, preferred);
    }
    return std::nullopt;
}

std::vector<ChartDataPoint> parseChartDataPoints(const OrderedJson* value) {
    std::vector<ChartDataPoint> points;
    if (value == nullptr) return points;
    if (value->is_array()) {
        for (const OrderedJson& item : *value) {
            if (auto point = pointFromItem(item)) points.push_back(std::move(*point));
        }
    } else if (value->is_object()) {
        for (const auto& [name, member] : value->items()) {
            if (const auto number = chartNumber(&member)) points.push_back(ChartDataPoint{name, *number});
        }
    }
    return points;
}

std::optional<double> chartNumber(const OrderedJson* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    if (value->is_number()) return asDouble(*value);
    if (!value->is_string()) return std::nullopt;
    std::string cleaned;
    for (char c : value->get_ref<const std::string&>()) {
        if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') cleaned += c;
    }
    return readDecimal(cleaned);
}

std::vector<ChartDataPoint> parseChartDataText(std::string_view text) {
    std::vector<ChartDataPoint> collected;
    for (const std::string& line : splitLines(text)) {
        if (auto point = chartDataPointFromLine(line)) collected.push_back(std::move(*point));
        if (collected.size() >= kMaxLinePoints) break;
    }
    std::vector<ChartDataPoint> points = dedupeChartDataPoints(std::move(collected));
    if (points.size() >= 2) return points;

    std::vector<ChartDataPoint> scanned;
    if (const auto& pattern = runningTextPattern()) {
        for (const text::RegexMatch& match : pattern->allMatches(text)) {
            const auto label = groupText(match, 1);
            const auto number = groupText(match, 2);
            if (!label || !number) continue;
            if (auto point = makePoint(*label, parseChartNumber(*number))) scanned.push_back(std::move(*point));
        }
    }
    return dedupeChartDataPoints(std::move(scanned));
}

std::optional<ChartDataPoint> chartDataPointFromLine(std::string_view line) {
    const std::string t = text::trimmed(line);
    if (t.empty() || isTableSeparatorRow(t)) return std::nullopt;
    if (contains(t, "|")) {
        if (auto point = chartDataPointFromCells(tableCells(t, '|'))) return point;
    }
    if (contains(t, "\t")) {
        if (auto point = chartDataPointFromCells(tableCells(t, '\t'))) return point;
    }
    if (containsAny(t, {":", "：", "="})) {
        if (auto point = chartDataPointFromKeyValueLine(t)) return point;
    }
    if (containsAny(t, {",", "，", ";", "；"})) {
        if (auto point = chartDataPointFromCells(splitChartCells(t, {",", "，", ";", "；"}))) return point;
    }
    return chartDataPointFromSpacedLine(t);
}

std::optional<ChartDataPoint> chartDataPointFromCells(const std::vector<std::string>& cells) {
    if (cells.size() < 2) return std::nullopt;
    for (std::size_t index = 1; index < cells.size(); ++index) {
        if (const auto value = parseChartNumber(cells[index])) return makePoint(cells[0], value);
    }
    return std::nullopt;
}

std::optional<ChartDataPoint> chartDataPointFromKeyValueLine(std::string_view line) {
    std::size_t split = std::string_view::npos;
    std::size_t separatorLength = 0;
    for (std::string_view separator : {":", "：", "="}) {
        const auto at = line.find(separator);
        if (at < split) {
            split = at;
            separatorLength = separator.size();
        }
    }
    if (split == std::string_view::npos) return std::nullopt;
    return makePoint(line.substr(0, split), parseChartNumber(line.substr(split + separatorLength)));
}

std::optional<ChartDataPoint> chartDataPointFromSpacedLine(std::string_view line) {
    if (auto point = pointFromPattern(labelFirstPattern(), line, 1, 2)) return point;
    return pointFromPattern(numberFirstPattern(), line, 2, 1);
}

std::vector<std::string> splitChartCells(std::string_view text, const std::vector<std::string_view>& separators) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        std::size_t end = std::string_view::npos;
        std::size_t length = 0;
        for (std::string_view separator : separators) {
            const auto at = text.find(separator, start);
            if (at < end) {
                end = at;
                length = separator.size();
            }
        }
        std::string cell = text::trimmed(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (!cell.empty()) cells.push_back(std::move(cell));
        if (end == std::string_view::npos) break;
        start = end + length;
    }
    return cells;
}

bool isTableSeparatorRow(std::string_view line) {
    if (!contains(line, "-")) return false;
    return text::trimmed(withoutAll(line, {"|", ":", "-"})).empty();
}

std::optional<double> parseChartNumber(std::string_view text) {
    const std::string cleaned = withoutAll(text, {",", "，", "%", "％"});
    const auto& pattern = numberPattern();
    if (!pattern) return std::nullopt;
    const auto match = pattern->firstMatch(cleaned);
    if (!match) return std::nullopt;
    return readDecimal(match->text);
}

std::vector<ChartDataPoint> dedupeChartDataPoints(std::vector<ChartDataPoint> points) {
    std::vector<ChartDataPoint> kept;
    std::set<std::string> seen;
    for (ChartDataPoint& point : points) {
        std::string key = text::lowercased(text::trimmed(point.label));
        if (key.empty() || !seen.insert(std::move(key)).second) continue;
        kept.push_back(std::move(point));
    }
    return kept;
}

std::string trimChartLabel(std::string_view label) { return trimmedOfPieces(text::trimmed(label), kLabelTrimSet); }

}  // namespace corvanta
