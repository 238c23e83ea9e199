#include "AI/ChartSpec.h"
#include "AI/ReplyCleanup.h"
#include "Foundation/Regex.h"
#include "Foundation/Text.h"
#include "Providers/ModelReplyJSON.h"
#include "support/PieceTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace corvanta {
namespace {

using Points = std::vector<ChartDataPoint>;

}  // namespace

void PrintTo(const ChartDataPoint& point, std::ostream* out) { *out << '"' << point.label << "\"=" << point.value; }

namespace {

OrderedJson ordered(std::string_view text) { return parseOrderedJson(text).valueOr(OrderedJson()); }

TEST(ChartDataText, ReadsTheWrittenForms) {
    struct Case {
        const char* name;
        std::string text;
        Points expected;
    };
    std::string hundredLines;
    Points firstSixty;
    for (int index = 0; index < 100; ++index) {
        hundredLines += "Item" + std::to_string(index) + ": " + std::to_string(index) + "\n";
        if (index < 60) firstSixty.push_back({"Item" + std::to_string(index), double(index)});
    }
    const Case cases[] = {
        {"label-value lines under a heading", "Pie chart of market share\nA: 30\nB: 50\nC: 20",
         {{"A", 30}, {"B", 50}, {"C", 20}}},
        {"title line reads as a point", "Title: Sales 2024\nQ1: 10\nQ2: 12", {{"Title", 2024}, {"Q1", 10}, {"Q2", 12}}},
        {"markdown table", "| Item | Share |\n|---|---|\n| A | 40% |\n| B | 60% |", {{"A", 40}, {"B", 60}}},
        {"csv with header", "Label,Value\r\nNorth,12\r\nSouth,7", {{"North", 12}, {"South", 7}}},
        {"tabs and full-width separators", "东\t12\n西：7\n南，3", {{"东", 12}, {"西", 7}, {"南", 3}}},
        {"spaced lines in both orders", "Apples 12\n35% Pears", {{"Apples", 12}, {"Pears", 35}}},
        {"thousands separator", "Apples: 1,200\nPears: 3", {{"Apples", 1200}, {"Pears", 3}}},
        {"one spaced line falls back to running text", "Apples 12 kg", {{"Apples", 12}}},
        {"duplicates leave one point, so the scan decides", "Q1: 10\nq1: 11", {{"Q", 1}}},
        {"running text pairs", "north 40 and south 25%", {{"north", 40}, {"and south", 25}}},
        {"only the first 60 lines count", hundredLines, firstSixty},
        {"nothing numeric", "no numbers here", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseChartDataText(c.text), c.expected) << c.name;
}

TEST(ChartDataText, LineSteps) {
    EXPECT_TRUE(isTableSeparatorRow("|---|:---:|"));
    EXPECT_TRUE(isTableSeparatorRow("---"));
    EXPECT_FALSE(isTableSeparatorRow("|  |"));
    EXPECT_FALSE(chartDataPointFromLine("| Item | Share |"));
    // White space goes first, the separator characters second: a bullet leaves its space behind.
    EXPECT_EQ(chartDataPointFromLine("- Apples: 3"), (ChartDataPoint{" Apples", 3}));
    EXPECT_EQ(splitChartCells(" a ,, b；c ", {",", "；"}), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(trimChartLabel(" |Name:; "), "Name");

    struct NumberCase {
        const char* text;
        std::optional<double> expected;
    };
    const NumberCase numbers[] = {
        {"1,234.5", 1234.5}, {"45%", 45}, {"-3 units", -3}, {"about 12 to 15", 12}, {"３", std::nullopt}, {"none", std::nullopt},
    };
    for (const NumberCase& c : numbers) EXPECT_EQ(parseChartNumber(c.text), c.expected) << c.text;
    EXPECT_EQ(dedupeChartDataPoints({{" A ", 1}, {"a", 2}, {"  ", 3}, {"B", 4}}), (Points{{" A ", 1}, {"B", 4}}));
}

// The readers as the regular expressions that define them. ICU backtracks on them, which is fine
// for the short texts they are compared on here.
std::optional<ChartDataPoint> pointFromMatch(const std::optional<text::RegexMatch>& match, std::size_t labelGroup,
                                             std::size_t numberGroup) {
    if (!match || !match->groups[labelGroup - 1] || !match->groups[numberGroup - 1]) return std::nullopt;
    std::string label = trimChartLabel(match->groups[labelGroup - 1]->text);
    const auto value = parseChartNumber(match->groups[numberGroup - 1]->text);
    if (label.empty() || !value) return std::nullopt;
    return ChartDataPoint{std::move(label), *value};
}

std::optional<ChartDataPoint> spacedLineByPatterns(std::string_view line) {
    static const auto labelFirst = text::Regex::compile(R"(^\s*([^\d]+?)\s+([-+]?\d+(?:\.\d+)?)(?:\s*[%％])?\s*$)");
    static const auto numberFirst = text::Regex::compile(R"(^\s*([-+]?\d+(?:\.\d+)?)(?:\s*[%％])?\s+(.+?)\s*$)");
    if (auto point = pointFromMatch(labelFirst.firstMatch(line), 1, 2)) return point;
    return pointFromMatch(numberFirst.firstMatch(line), 2, 1);
}

std::optional<double> numberByPattern(std::string_view text) {
    static const auto number = text::Regex::compile(R"([-+]?\d+(?:\.\d+)?)");
    std::string cleaned(text);
    for (const char* piece : {",", "，", "%", "％"}) cleaned = text::replacingAll(std::move(cleaned), piece, "");
    const auto match = number.firstMatch(cleaned);
    if (!match) return std::nullopt;
    // Only ASCII digits read as a number.
    const bool ascii = std::all_of(match->text.begin(), match->text.end(), [](char c) { return (c & 0x80) == 0; });
    if (!ascii) return std::nullopt;
    return std::stod(match->text);
}

Points chartDataTextByPatterns(std::string_view text) {
    static const auto running =
        text::Regex::compile(R"(([\p{L}\p{Han}][^\d\n\r]{0,20})\s*[:=]?\s*([-+]?\d+(?:\.\d+)?)(?:\s*[%％])?)");
    Points points;
    for (const std::string& line : splitLines(text)) {
        if (auto point = chartDataPointFromLine(line)) points.push_back(*point);
    }
    points = dedupeChartDataPoints(points);
    if (points.size() >= 2) return points;
    points.clear();
    for (const text::RegexMatch& match : running.allMatches(text)) {
        if (auto point = pointFromMatch(match, 1, 2)) points.push_back(*point);
    }
    return dedupeChartDataPoints(points);
}

// Short texts from pieces that the readers treat specially: letters, blanks of several kinds,
// digits (also non-ASCII ones), signs, separators, percent signs, line ends and ill-formed bytes.
TEST(ChartDataText, ReadsAsTheDefiningPatternsDo) {
    const std::vector<std::string> pieces = {
        "a", "Z", "é", "中", "x", " ", "  ", "\t", "\u00A0", "\u3000", "1", "2", "0", "٣", "３", ".", ":", "=",
        "：", "+", "-", "%", "％", ",", "，", ";", "|", "\n", "\r", "\r\n", "\v", "\f", "\u0085", "\u2028", "\xFF",
    };
    for (const std::string& text : testing::textsFromPieces(pieces, 10'000)) {
        ASSERT_EQ(chartDataPointFromSpacedLine(text), spacedLineByPatterns(text)) << '"' << text << '"';
        ASSERT_EQ(parseChartNumber(text), numberByPattern(text)) << '"' << text << '"';
        ASSERT_EQ(parseChartDataText(text), chartDataTextByPatterns(text)) << '"' << text << '"';
    }
}

// Long runs of blanks after a label, of separators and of dashes: the patterns that read them
// once backtracked over such runs for minutes or gave up with an error, and the separators were
// removed one at a time.
TEST(ChartDataText, LongRunsAreReadInOnePass) {
    const std::string blanks(50'000, ' ');
    const std::string commas(100'000, ',');
    const std::string dashes(100'000, '-');
    struct Case {
        const char* name;
        std::string text;
        Points expected;
    };
    const Case cases[] = {
        {"a label followed by blanks", "Total" + blanks + "x", {}},
        {"blanks between label words", "Total" + blanks + "x" + blanks + "sum", {}},
        {"blanks before the points", "Total" + blanks + "x\nA: 1\nB: 2", {{"A", 1}, {"B", 2}}},
        {"blanks around a running-text pair", "so" + blanks + "north" + blanks + "=" + blanks + "40" + blanks, {{"north", 40}}},
        {"letters followed by blanks", std::string(50'000, 'a') + blanks + "b", {}},
        {"commas in a number", "Revenue: " + commas + "12\nCost: 3", {{"Revenue", 12}, {"Cost", 3}}},
        {"a line of commas", commas + "\n" + commas + "5", {}},
        {"a long table separator row", "|" + dashes + "|\n| A | 1 |\n| B | 2 |", {{"A", 1}, {"B", 2}}},
        {"many comma cells", "A" + std::string(100'000, ';') + "9\nB, 1", {{"A", 9}, {"B", 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseChartDataText(c.text), c.expected) << c.name;

    EXPECT_EQ(chartDataPointFromSpacedLine("12 apples" + blanks + "and pears"),
              (ChartDataPoint{"apples" + blanks + "and pears", 12}));
    EXPECT_EQ(chartDataPointFromSpacedLine("Total" + blanks + "x" + blanks + "7"), (ChartDataPoint{"Total" + blanks + "x", 7}));
    EXPECT_EQ(parseChartNumber(commas + "5"), 5);
    EXPECT_TRUE(isTableSeparatorRow("|" + dashes + "|"));
    EXPECT_EQ(splitChartCells("a" + commas + "b", {",", "；"}), (std::vector<std::string>{"a", "b"}));
}

TEST(ChartSpecReader, ShapesAndTypes) {
    struct Case {
        const char* name;
        const char* json;
        std::optional<ChartType> preferred;
        std::optional<ChartSpec> expected;
    };
    const Case cases[] = {
        {"object with members in document order",
         R"({"type":"column","title":"  Fruit ","values":{"Z":"3","A":4,"skip":"x"}})", std::nullopt,
         ChartSpec{ChartType::bar, "Fruit", {{"Z", 3}, {"A", 4}}}},
        {"typed object without points", R"({"chart_type":"pie","data":[]})", std::nullopt, ChartSpec{ChartType::pie, {}, {}}},
        {"untyped object without points", R"({"data":[]})", std::nullopt, std::nullopt},
        {"untyped object with points is a bar", R"({"data":[{"name":"A","amount":"35%"}]})", std::nullopt,
         ChartSpec{ChartType::bar, {}, {{"A", 35}}}},
        {"preferred type fills in", R"({"data":[["A",1]]})", ChartType::line, ChartSpec{ChartType::line, {}, {{"A", 1}}}},
        {"first type member decides even when unknown", R"({"chart_type":"radar","type":"pie","data":[["A",1]]})",
         ChartType::pie, ChartSpec{ChartType::pie, {}, {{"A", 1}}}},
        {"array of pairs", R"([["A",3],["B",4],[" ",5],["C"]])", std::nullopt,
         ChartSpec{ChartType::bar, {}, {{"A", 3}, {"B", 4}}}},
        {"object items with alternative keys", R"([{"category":"A","y":true},{"x":"B","percentage":"1.2.3"},{"label":"C","count":2}])",
         ChartType::pie, ChartSpec{ChartType::pie, {}, {{"A", 1}, {"C", 2}}}},
        {"string holding an object", R"("{\"chart\":\"折线\",\"series\":{\"一月\":5}}")", std::nullopt,
         ChartSpec{ChartType::line, {}, {{"一月", 5}}}},
        {"string holding an array", R"("[[\"A\",1]]")", std::nullopt, std::nullopt},
        {"number", "42", ChartType::bar, std::nullopt},
    };
    for (const Case& c : cases) {
        const OrderedJson value = ordered(c.json);
        EXPECT_EQ(parseChartSpec(&value, c.preferred), c.expected) << c.name;
    }
    EXPECT_FALSE(parseChartSpec(nullptr, ChartType::pie));
}

TEST(ChartSpecReader, NumbersAndTypeWords) {
    const OrderedJson values = ordered(R"(["1,234.5", "35%", "1.2.3", "", "+7", "-.5", false, 2.5, null])");
    const std::vector<std::optional<double>> expected{1234.5, 35, std::nullopt, std::nullopt, 7, -0.5, 0, 2.5, std::nullopt};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(chartNumber(&values[index]), expected[index]) << values[index].dump();
    }
    EXPECT_EQ(chartTypeFromWord(std::string("Donut")), ChartType::pie);
    EXPECT_EQ(chartTypeFromWord(std::string("柱状图")), ChartType::bar);
    EXPECT_EQ(chartTypeFromWord(std::string("CURVE")), ChartType::line);
    EXPECT_EQ(chartTypeFromWord(std::string("bar line")), ChartType::bar);
    EXPECT_FALSE(chartTypeFromWord(std::string("")));
    EXPECT_FALSE(chartTypeFromWord(std::nullopt));
}

TEST(TypedJsonReaders, RequestedTypeAndCandidates) {
    EXPECT_FALSE(parseJSONDictionary("[1,2]"));
    EXPECT_FALSE(parseJSONArray(R"({"a":1})"));
    EXPECT_FALSE(parseJSONDictionary(""));
    const std::string prose = R"(Sure! {"b":1,"a":[1,"x",true,null,{"c":2}]} Enjoy.)";
    EXPECT_FALSE(parseJSONDictionary(prose));
    const auto object = parseJSONCandidates(prose, parseJSONDictionary);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->begin().key(), "b");  // document order kept
    EXPECT_EQ(dumpCompact(*object), R"({"b":1,"a":[1,"x",true,null,{"c":2}]})");
    EXPECT_EQ(parseJSONCandidates("```json\n[1]\n```", parseJSONArray), ordered("[1]"));
}

}  // namespace
}  // namespace corvanta
