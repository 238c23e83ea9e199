#include <gtest/gtest.h>

#include "Foundation/Regex.h"

#include <string>
#include <thread>
#include <vector>

namespace corvanta::text {
namespace {

std::vector<Utf16Range> rangesOf(const std::vector<RegexMatch>& matches) {
    std::vector<Utf16Range> ranges;
    for (const RegexMatch& match : matches) {
        ranges.push_back(match.range);
    }
    return ranges;
}

TEST(Regex, FindAllReportsUtf16RangesOverEmojiAndCjk) {
    struct Case {
        std::string pattern;
        std::string text;
        std::vector<Utf16Range> ranges;
    };
    const std::vector<Case> cases = {
        // 😀 and 👨 👩 👧 take two units each, the ZWJs and CJK characters one.
        {"\\d+", "😀 价格 42 元, 👨‍👩‍👧 price 17 €, 中文1", {{6, 2}, {27, 2}, {35, 1}}},
        {"\\p{Han}+", "a中文b😀汉字", {{1, 2}, {6, 2}}},
        {"\\X", "e\u0301🇨🇳", {{0, 2}, {2, 4}}},  // \X matches whole characters
        {"(?=中)", "a中", {{1, 0}}},               // empty match
        {"x", "abc", {}},
        {"\\d", "a\xFF" "b1", {{3, 1}}},  // an ill-formed byte counts as one unit
    };
    for (const Case& c : cases) {
        const Regex regex = Regex::compile(c.pattern);
        const std::vector<RegexMatch> matches = regex.allMatches(c.text);
        EXPECT_EQ(rangesOf(matches), c.ranges) << c.pattern;
        for (const RegexMatch& match : matches) {
            EXPECT_EQ(match.text, substringUtf16(c.text, match.range)) << c.pattern;
        }
        EXPECT_EQ(regex.hasMatch(c.text), !c.ranges.empty()) << c.pattern;
    }
}

TEST(Regex, CaptureGroupsCarryRangesAndText) {
    const Regex regex = Regex::compile("订单 ([A-Z])-(\\d+)：(\\S+) x(\\d+)(!)?");
    EXPECT_EQ(regex.groupCount(), 5u);
    const std::string text = "订单 A-17：👍🏽 x3; 订单 B-204：🇨🇳 x12";

    const std::optional<RegexMatch> first = regex.firstMatch(text);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->range, (Utf16Range{0, 15}));
    EXPECT_EQ(first->text, "订单 A-17：👍🏽 x3");

    const std::vector<RegexMatch> all = regex.allMatches(text);
    ASSERT_EQ(all.size(), 2u);
    const RegexMatch& second = all[1];
    EXPECT_EQ(second.range, (Utf16Range{17, 17}));
    ASSERT_EQ(second.groups.size(), 5u);
    EXPECT_EQ(second.groups[0], (RegexCapture{{20, 1}, "B"}));
    EXPECT_EQ(second.groups[1], (RegexCapture{{22, 3}, "204"}));
    EXPECT_EQ(second.groups[2], (RegexCapture{{26, 4}, "🇨🇳"}));
    EXPECT_EQ(second.groups[3], (RegexCapture{{32, 2}, "12"}));
    EXPECT_FALSE(second.groups[4].has_value());  // the optional "!" took no part

    EXPECT_FALSE(regex.firstMatch("no orders").has_value());
}

TEST(Regex, OptionsChangeWhatMatches) {
    struct Case {
        std::string pattern;
        RegexOptions options;
        std::string text;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"hello", {}, "HELLO", false},
        {"hello", {.caseInsensitive = true}, "HELLO", true},
        {"straße", {.caseInsensitive = true}, "STRASSE", true},
        {"^b$", {}, "a\nb\nc", false},
        {"^b$", {.multiline = true}, "a\nb\nc", true},
        {"a.b", {}, "a\nb", false},
        {"a.b", {.dotAll = true}, "a\nb", true},
        {"a b  # letters", {.allowComments = true}, "ab", true},
        {"a.b", {.literal = true}, "axb", false},
        {"a.b(", {.literal = true}, "1 a.b( 2", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Regex::compile(c.pattern, c.options).hasMatch(c.text), c.matches)
            << c.pattern << " in " << c.text;
    }
}

TEST(Regex, ReplaceAllExpandsTheTemplate) {
    struct Case {
        std::string pattern;
        std::string text;
        std::string replacement;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"(\\w+)@(\\w+)", "mail ann@example now", "$2 at $1", "mail example at ann now"},
        {"(?<year>\\d{4})-(?<month>\\d{2})", "2024-05", "${month}/${year}", "05/2024"},
        {"\\d+", "价格 42 元", "\\$$0", "价格 $42 元"},
        {"😀", "a😀b😀", "🙂", "a🙂b🙂"},
        {"x*", "abc", "-", "-a-b-c-"},
        {"q", "abc", "z", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Regex::compile(c.pattern).replaceAll(c.text, c.replacement), c.expected)
            << c.pattern;
    }
    EXPECT_THROW(Regex::compile("(a)").replaceAll("a", "$9"), RegexError);
}

TEST(Regex, InvalidPatternsAreReportedWithIcusMessage) {
    struct Case {
        std::string pattern;
        std::string icuError;
    };
    const std::vector<Case> cases = {
        {"(ab", "U_REGEX_MISMATCHED_PAREN"},
        {"[ab", "U_REGEX_MISSING_CLOSE_BRACKET"},
        {"*a", "U_REGEX_RULE_SYNTAX"},
        {"a{2,1}", "U_REGEX_MAX_LT_MIN"},
        {"\\p{NoSuchProperty}", "U_REGEX_PROPERTY_SYNTAX"},
    };
    for (const Case& c : cases) {
        try {
            Regex::compile(c.pattern);
            ADD_FAILURE() << c.pattern << " compiled";
        } catch (const RegexError& error) {
            EXPECT_EQ(error.icuError(), c.icuError) << c.pattern;
            EXPECT_NE(std::string(error.what()).find(c.icuError), std::string::npos);
            EXPECT_NE(std::string(error.what()).find(c.pattern), std::string::npos);
        }
        std::string message;
        EXPECT_FALSE(Regex::tryCompile(c.pattern, {}, &message).has_value());
        EXPECT_NE(message.find(c.icuError), std::string::npos) << message;
    }
    ASSERT_TRUE(Regex::tryCompile("ok").has_value());
    EXPECT_EQ(Regex::tryCompile("ok")->pattern(), "ok");
}

TEST(Regex, OneCompiledPatternServesManyThreads) {
    const Regex regex = Regex::compile("(\\p{Han}+)|(\\d+)");
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "中文 " + std::to_string(i) + " 👨‍👩‍👧 ";
    }
    const std::vector<Utf16Range> expected = rangesOf(regex.allMatches(text));
    ASSERT_EQ(expected.size(), 200u);

    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                if (rangesOf(regex.allMatches(text)) != expected) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int failureCount : failures) {
        EXPECT_EQ(failureCount, 0);
    }
}

}  // namespace
}  // namespace corvanta::text
