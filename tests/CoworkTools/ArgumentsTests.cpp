#include "Cowork/Tools/ToolArguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvanta::cowork {
namespace {

using nlohmann::json;

TEST(ToolArgumentsTest, FirstStringArgumentSkipsBlankAndNonTextValues) {
    const json arguments = {{"path", "  "}, {"file", json::array()}, {"target_file", nullptr}, {"filePath", " a.md "}};
    EXPECT_EQ(firstStringArgument(arguments, {"path", "file", "target_file", "filePath"}), "a.md");
    EXPECT_EQ(firstStringArgument(json{{"n", 12}}, {"n"}), "12");
    EXPECT_EQ(firstStringArgument(json{{"n", 2.5}}, {"n"}), "2.5");
    EXPECT_EQ(firstStringArgument(json{{"b", true}}, {"b"}), "1");
    EXPECT_EQ(firstStringArgument(json{{"a", ""}}, {"a", "missing"}), std::nullopt);
    EXPECT_EQ(firstStringArgument(json::array(), {"a"}), std::nullopt);
    // A number that is not finite reads as absent, so the next key is tried.
    EXPECT_EQ(firstStringArgument(json{{"a", std::nan("")}, {"b", "x"}}, {"a", "b"}), "x");
}

TEST(ToolArgumentsTest, FirstPresentTakesTheFirstKeyWhateverItsValue) {
    const json arguments = {{"b", nullptr}, {"c", 3}};
    ASSERT_NE(firstPresent(arguments, {"a", "b", "c"}), nullptr);
    EXPECT_TRUE(firstPresent(arguments, {"a", "b", "c"})->is_null());
    EXPECT_EQ(firstPresent(arguments, {"x"}), nullptr);
}

TEST(ToolArgumentsTest, IntegerReader) {
    struct Case {
        json value;
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        {"12", 12},     {"+12", 12},    {"-7", -7},   {"12 ", -1},    {" 12", -1},   {"1.5", -1},
        {"+", -1},      {"+-3", -1},    {"", -1},     {2.9, 2},       {-2.9, -2},    {true, 1},
        {false, 0},     {json::array(), -1},          {"99999999999999999999", -1},
        {1e300, -1},    {-1e300, -1},   {std::numeric_limits<double>::infinity(), -1},
        {std::nan(""), -1},             {json(std::numeric_limits<std::uint64_t>::max()), -1},
        {json(9007199254740993LL), 9007199254740993LL},
    };
    for (const Case& c : cases) EXPECT_EQ(intArgument(&c.value, -1), c.expected) << c.value.dump();
    EXPECT_EQ(intArgument(nullptr, 5), 5);
}

TEST(ToolArgumentsTest, BooleanReader) {
    struct Case {
        json value;
        bool fallback;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"YES", false, true}, {"1", false, true},   {"True", false, true}, {"No", true, false},
        {"0", true, false},   {"FALSE", true, false}, {" yes", false, false}, {"maybe", true, true},
        {0, true, false},     {0.5, false, true},   {-3, false, true},     {true, false, true},
        {std::nan(""), true, true}, {json::object(), true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(boolArgument(&c.value, c.fallback), c.expected) << c.value.dump();
    EXPECT_TRUE(boolArgument(nullptr, true));
}

TEST(ToolArgumentsTest, LineRange) {
    using Range = std::optional<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(lineRangeArguments(json{{"start_line", 3}, {"end_line", 3}}), Range({3, 3}));
    EXPECT_EQ(lineRangeArguments(json{{"start_line", 5}, {"end_line", 3}}), std::nullopt);
    EXPECT_EQ(lineRangeArguments(json{{"start_line", 0}, {"end_line", 3}}), std::nullopt);
    EXPECT_EQ(lineRangeArguments(json{{"start", "2"}, {"end", "4"}}), Range({2, 4}));
    // The first present key wins even when its value is unusable.
    EXPECT_EQ(lineRangeArguments(json{{"start_line_one_indexed", "x"}, {"start_line", 1}, {"end_line", 2}}),
              std::nullopt);
    EXPECT_EQ(lineRangeArguments(json{{"start_line", 1}}), std::nullopt);
}

TEST(ToolArgumentsTest, EditMode) {
    struct Case {
        json arguments;
        ToolEditMode expected;
    };
    const std::vector<Case> cases = {
        {{{"edit_mode", "Append"}}, ToolEditMode::append},
        {{{"edit_mode", "append_lines"}}, ToolEditMode::append},
        {{{"mode", "auto"}}, ToolEditMode::append},
        {{{"editMode", "REPLACE"}}, ToolEditMode::linesReplace},
        {{{"edit_mode", "insert_lines"}}, ToolEditMode::linesReplace},
        {{{"edit_mode", "full_replace"}}, ToolEditMode::fullReplace},
        {{{"edit_mode", "whatever"}}, ToolEditMode::fullReplace},
        {json::object(), ToolEditMode::fullReplace},
        {{{"append", "yes"}, {"edit_mode", "replace"}}, ToolEditMode::append},
        {{{"append_mode", false}, {"edit_mode", "replace"}}, ToolEditMode::linesReplace},
    };
    for (const Case& c : cases) EXPECT_EQ(editMode(c.arguments), c.expected) << c.arguments.dump();
}

TEST(ToolArgumentsTest, ExtensionSet) {
    using Set = std::set<std::string, std::less<>>;
    const json text = ".PNG; jpg,  gif";
    EXPECT_EQ(extensionSetArgument(&text), (Set{"png", "jpg", "gif"}));
    const json mixed = json::array({".Png", 7, nullptr, " ", "png"});
    EXPECT_EQ(extensionSetArgument(&mixed), (Set{"png", "7"}));
    const json dot = ".";
    EXPECT_EQ(extensionSetArgument(&dot), (Set{""}));
    const json number = 5;
    EXPECT_TRUE(extensionSetArgument(&number).empty());
    EXPECT_TRUE(extensionSetArgument(nullptr).empty());
}

TEST(ToolArgumentsTest, StripCodeFence) {
    EXPECT_EQ(stripCodeFence("```python\nprint(1)\n```"), "print(1)");
    EXPECT_EQ(stripCodeFence("  ```\n a \n b \n```  trailing"), "a \n b");
    EXPECT_EQ(stripCodeFence("```"), "");
    EXPECT_EQ(stripCodeFence("```js"), "");
    EXPECT_EQ(stripCodeFence("```\nno closing"), "no closing");
    EXPECT_EQ(stripCodeFence("  plain  "), "  plain  ");
}

TEST(ToolArgumentsTest, WildcardsAndFileFilter) {
    EXPECT_TRUE(wildcardMatches("Photo.JPG", "*.jpg"));
    EXPECT_FALSE(wildcardMatches("a.jpg.bak", "*.jpg"));
    EXPECT_FALSE(wildcardMatches("ab.txt", "?.txt"));
    EXPECT_TRUE(wildcardMatches("a.txt", "?.txt"));
    EXPECT_TRUE(wildcardMatches("你.txt", "?.TXT"));
    EXPECT_FALSE(wildcardMatches("aXtxt", "a.txt"));
    EXPECT_TRUE(wildcardMatches("report_2024_final.md", "*2024*.md"));

    using Set = std::set<std::string, std::less<>>;
    EXPECT_FALSE(matchesFileFilter("/w/a.png", {}, std::nullopt));
    EXPECT_FALSE(matchesFileFilter("/w/a.png", {}, std::string("  ")));
    EXPECT_TRUE(matchesFileFilter("/w/A.PNG", Set{"png"}, std::nullopt));
    EXPECT_FALSE(matchesFileFilter("/w/a.png", Set{"png"}, std::string("b*")));
    EXPECT_TRUE(matchesFileFilter("/w/README", Set{""}, std::nullopt));
    EXPECT_TRUE(matchesFileFilter("/w/notes.md", {}, std::string("*.MD")));
}

}  // namespace
}  // namespace corvanta::cowork
