#include "AI/ChartSpec.h"

#include "AI/ReplyCleanup.h"
#include "Foundation/Text.h"
#include "Providers/ModelReplyJSON.h"
#include "Providers/TextHelpers.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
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

// The length of the first of the pieces that the text holds at `at`; 0 when none does.
template <class Pieces>
std::size_t pieceLengthAt(std::string_view text, std::size_t at, const Pieces& pieces) {
    const std::string_view rest = text.substr(at);
    for (std::string_view piece : pieces) {
        if (!piece.empty() && rest.starts_with(piece)) return piece.size();
    }
    return 0;
}

// The text without any of the pieces, in one pass: at each place the first piece found there is
// dropped. (For well-formed UTF-8 this is the same as dropping each piece in turn.)
std::string withoutAll(std::string_view text, std::initializer_list<std::string_view> pieces) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (const std::size_t piece = pieceLengthAt(text, at, pieces); piece > 0) {
            at += piece;
        } else {
            result += text[at++];
        }
    }
    return result;
}

// ---- Scanning by code points ------------------------------------------------------------------
//
// The line and running-text readers scan the text's code points (an ill-formed UTF-8 sequence
// reads as U+FFFD) in one pass each, with the classes of regular expressions: white space is the
// White_Space property (as `\s`), a digit any decimal digit (as `\d`), and a label starts with a
// letter or a Han character. Every scan looks at each code point a bounded number of times, so
// long runs of blanks, separators or letters cost no more than their length.

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::size_t kMaxRunningLabelTail = 20;

enum CodePointClass : std::uint8_t { kBlank = 1, kDigit = 2, kLetter = 4, kLineEnd = 8 };

struct ScannedText {
    std::u32string codePoints;
    std::vector<std::uint8_t> classes;  // CodePointClass bits of each code point

    std::size_t size() const { return codePoints.size(); }
    char32_t operator[](std::size_t at) const { return codePoints[at]; }
    bool is(std::size_t at, CodePointClass type) const { return at < size() && (classes[at] & type) != 0; }

    // The first code point at or after `at` that is not white space (the size when none is).
    std::size_t skipBlanks(std::size_t at) const {
        while (at < size() && is(at, kBlank)) ++at;
        return at;
    }

    std::string utf8(std::size_t start, std::size_t end) const {
        std::string result;
        result.reserve(end - start);
        for (std::size_t at = start; at < end; ++at) {
            const auto c = static_cast<UChar32>(codePoints[at]);
            std::array<char, U8_MAX_LENGTH> bytes{};
            std::size_t length = 0;
            U8_APPEND_UNSAFE(bytes.data(), length, c);
            result.append(bytes.data(), length);
        }
        return result;
    }
};

std::uint8_t classOfCodePoint(char32_t c) {
    const auto codePoint = static_cast<UChar32>(c);
    std::uint8_t type = 0;
    if (u_isUWhiteSpace(codePoint)) type |= kBlank;
    if (u_charType(codePoint) == U_DECIMAL_DIGIT_NUMBER) type |= kDigit;
    UErrorCode status = U_ZERO_ERROR;
    if (u_isalpha(codePoint) || uscript_getScript(codePoint, &status) == USCRIPT_HAN) type |= kLetter;
    // The code points that end a line for a pattern's "." and "$".
    if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) type |= kLineEnd;
    return type;
}

std::uint8_t classOf(char32_t c) {
    static const auto ascii = [] {
        std::array<std::uint8_t, 0x80> table{};
        for (char32_t at = 0; at < table.size(); ++at) table[at] = classOfCodePoint(at);
        return table;
    }();
    return c < ascii.size() ? ascii[c] : classOfCodePoint(c);
}

ScannedText scanned(std::string_view text) {
    ScannedText result;
    result.codePoints.reserve(text.size());
    result.classes.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    for (std::int64_t at = 0; at < length;) {
        UChar32 codePoint = 0;
        U8_NEXT(bytes, at, length, codePoint);
        const char32_t c = codePoint < 0 ? U'\uFFFD' : static_cast<char32_t>(codePoint);
        result.codePoints.push_back(c);
        result.classes.push_back(classOf(c));
    }
    return result;
}

bool isSign(char32_t c) { return c == U'+' || c == U'-'; }
bool isPercent(char32_t c) { return c == U'%' || c == U'％'; }

// The end of a number that starts at `at`: an optional sign, digits and an optional fraction of a
// point and digits (as "[-+]?\d+(?:\.\d+)?"); kNone when none starts there.
std::size_t numberEnd(const ScannedText& text, std::size_t at) {
    if (at < text.size() && isSign(text[at])) ++at;
    if (!text.is(at, kDigit)) return kNone;
    while (text.is(at, kDigit)) ++at;
    if (at < text.size() && text[at] == U'.' && text.is(at + 1, kDigit)) {
        at += 2;
        while (text.is(at, kDigit)) ++at;
    }
    return at;
}

// After a number ending at `at`: past blanks and a percent sign when one follows, else `at`.
std::size_t afterPercent(const ScannedText& text, std::size_t at) {
    const std::size_t sign = text.skipBlanks(at);
    return sign < text.size() && isPercent(text[sign]) ? sign + 1 : at;
}

std::optional<ChartDataPoint> makePoint(std::string_view rawLabel, std::optional<double> value) {
    std::string label = trimChartLabel(rawLabel);
    if (label.empty() || !value) return std::nullopt;
    return ChartDataPoint{std::move(label), *value};
}

std::optional<ChartDataPoint> pointFromRanges(const ScannedText& text, std::size_t labelStart, std::size_t labelEnd,
                                              std::size_t numberStart, std::size_t numberEnd) {
    return makePoint(text.utf8(labelStart, labelEnd), parseChartNumber(text.utf8(numberStart, numberEnd)));
}

// A label, blanks and a number at the end of the line ("^\s*([^\d]+?)\s+([-+]?\d+(?:\.\d+)?)
// (?:\s*[%％])?\s*$"). The label holds no digit, so the number starts at the first digit or at the
// sign just before it; the label ends where the blanks before the number begin.
std::optional<ChartDataPoint> labelFirstPoint(const ScannedText& text) {
    const std::size_t labelStart = text.skipBlanks(0);
    std::size_t digit = labelStart;
    while (digit < text.size() && !text.is(digit, kDigit)) ++digit;
    if (digit == text.size()) return std::nullopt;
    const std::size_t numberStart = digit > labelStart && isSign(text[digit - 1]) ? digit - 1 : digit;
    std::size_t labelEnd = numberStart;
    while (labelEnd > labelStart && text.is(labelEnd - 1, kBlank)) --labelEnd;
    if (labelEnd == numberStart || labelEnd == labelStart) return std::nullopt;
    const std::size_t end = numberEnd(text, numberStart);
    if (text.skipBlanks(afterPercent(text, end)) != text.size()) return std::nullopt;
    return pointFromRanges(text, labelStart, labelEnd, numberStart, end);
}

// A number, blanks and a label to the end of the line ("^\s*([-+]?\d+(?:\.\d+)?)(?:\s*[%％])?\s+
// (.+?)\s*$"). The label runs from the first non-blank after the blanks to the trailing blanks and
// may not cross a line end. A percent sign after the number is skipped when blanks follow it;
// when only blanks follow it, the pattern matches a blank label and gives nothing, unless all of
// those blanks end lines; otherwise the percent sign starts the label.
std::optional<ChartDataPoint> numberFirstPoint(const ScannedText& text) {
    const std::size_t numberStart = text.skipBlanks(0);
    const std::size_t end = numberEnd(text, numberStart);
    if (end == kNone) return std::nullopt;
    std::size_t trailing = text.size();
    while (trailing > 0 && text.is(trailing - 1, kBlank)) --trailing;
    const auto crossesLineEnd = [&](std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; ++at) {
            if (text.is(at, kLineEnd)) return true;
        }
        return false;
    };
    const std::size_t afterNumber = text.skipBlanks(end);
    if (afterNumber < text.size() && isPercent(text[afterNumber]) && text.is(afterNumber + 1, kBlank)) {
        const std::size_t labelStart = text.skipBlanks(afterNumber + 1);
        if (labelStart < text.size()) {
            if (!crossesLineEnd(labelStart, trailing)) {
                return pointFromRanges(text, labelStart, trailing, numberStart, end);
            }
        } else {
            for (std::size_t at = afterNumber + 2; at < text.size(); ++at) {
                if (!text.is(at, kLineEnd)) return std::nullopt;
            }
        }
    }
    if (!text.is(end, kBlank) || afterNumber == text.size() || crossesLineEnd(afterNumber, trailing)) {
        return std::nullopt;
    }
    return pointFromRanges(text, afterNumber, trailing, numberStart, end);
}

// Label–number pairs anywhere in the text ("([\p{L}\p{Han}][^\d\n\r]{0,20})\s*[:=]?\s*
// ([-+]?\d+(?:\.\d+)?)(?:\s*[%％])?", every match from left to right). A label is a letter and up
// to 20 more code points that are neither digits nor line feeds or carriage returns, the longest
// that is followed by blanks, an optional ":" or "=", blanks and a number.
std::vector<ChartDataPoint> runningTextPoints(const ScannedText& text) {
    // The first non-blank at or after each place, so that a run of blanks is crossed in one step.
    std::vector<std::size_t> nextNonBlank(text.size() + 1, text.size());
    for (std::size_t at = text.size(); at-- > 0;) nextNonBlank[at] = text.is(at, kBlank) ? nextNonBlank[at + 1] : at;
    const auto labelTail = [&](std::size_t at) {
        return at < text.size() && !text.is(at, kDigit) && text[at] != U'\n' && text[at] != U'\r';
    };

    std::vector<ChartDataPoint> points;
    std::size_t at = 0;
    while (at < text.size()) {
        if (!text.is(at, kLetter)) {
            ++at;
            continue;
        }
        std::size_t longest = 0;
        while (longest < kMaxRunningLabelTail && labelTail(at + 1 + longest)) ++longest;
        std::optional<std::size_t> matchEnd;
        for (std::size_t tail = longest + 1; tail-- > 0;) {
            const std::size_t labelEnd = at + 1 + tail;
            std::size_t numberStart = nextNonBlank[labelEnd];
            if (numberStart < text.size() && (text[numberStart] == U':' || text[numberStart] == U'=')) {
                numberStart = nextNonBlank[numberStart + 1];
            }
            const std::size_t end = numberEnd(text, numberStart);
            if (end == kNone) continue;
            if (auto point = pointFromRanges(text, at, labelEnd, numberStart, end)) points.push_back(std::move(*point));
            matchEnd = afterPercent(text, end);
            break;
        }
        at = matchEnd.value_or(at + 1);
    }
    return points;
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
    return dedupeChartDataPoints(runningTextPoints(scanned(text)));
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
    const ScannedText text = scanned(line);
    if (auto point = labelFirstPoint(text)) return point;
    return numberFirstPoint(text);
}

std::vector<std::string> splitChartCells(std::string_view text, const std::vector<std::string_view>& separators) {
    std::vector<std::string> cells;
    const auto addCell = [&](std::string_view piece) {
        std::string cell = text::trimmed(piece);
        if (!cell.empty()) cells.push_back(std::move(cell));
    };
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t separator = pieceLengthAt(text, at, separators);
        if (separator == 0) {
            ++at;
            continue;
        }
        addCell(text.substr(start, at - start));
        at += separator;
        start = at;
    }
    addCell(text.substr(start));
    return cells;
}

bool isTableSeparatorRow(std::string_view line) {
    if (!contains(line, "-")) return false;
    return text::trimmed(withoutAll(line, {"|", ":", "-"})).empty();
}

std::optional<double> parseChartNumber(std::string_view text) {
    const ScannedText cleaned = scanned(withoutAll(text, {",", "，", "%", "％"}));
    for (std::size_t start = 0; start < cleaned.size(); ++start) {
        if (const std::size_t end = numberEnd(cleaned, start); end != kNone) return readDecimal(cleaned.utf8(start, end));
    }
    return std::nullopt;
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
