#include <gtest/gtest.h>

#include "Foundation/Text.h"

#include <cstddef>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace corvanta::text {
namespace {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();

// A family emoji: man, ZWJ, woman, ZWJ, girl (one character, 8 UTF-16 units).
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";

TEST(Text, TrimmingRemovesUnicodeWhiteSpaceAndLineBreaksAtBothEnds) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"  hello  ", "hello"},
        {"\u3000中文\u3000", "中文"},
        {"\t\n\r\v\f x \u0085\u00A0\u2028\u2029\u1680\u2000\u200A\u202F\u205F", "x"},
        {" a \u3000 b ", "a \u3000 b"},  // inner white space stays
        {"", ""},
        {" \n\u3000 ", ""},
        {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is not white space
        {"\uFEFFx", "\uFEFFx"},              // neither is the byte order mark
        {"\U0001F44D ", "\U0001F44D"},        // four-byte character before the trimmed end
        {"é\u3000", "é"},
        {" \xFF ", "\xFF"},  // ill-formed bytes are kept, not read past
        {"\x80 ", "\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmed(c.input), c.expected) << '"' << c.input << '"';
    }
}

TEST(Text, ReplacingAllScansPastEachReplacement) {
    struct Case {
        std::string input, from, to, expected;
    };
    const std::vector<Case> cases = {
        {"a\\b\"c", "\\", "\\\\", "a\\\\b\"c"},  // a replacement holding `from` is not rescanned
        {"a  b   c", "  ", " ", "a b  c"},          // one left-to-right pass
        {"```x```", "```", "", "x"},
        {"a\u00A0b", "\u00A0", " ", "a b"},
        {"abc", "", "x", "abc"},  // nothing to look for
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(replacingAll(c.input, c.from, c.to), c.expected) << c.input;

    // Hundreds of thousands of matches, each of which once moved the rest of the text.
    const std::string many = "<" + std::string(300'000, ',') + ">";
    EXPECT_EQ(replacingAll(many, ",", ""), "<>");
    EXPECT_EQ(replacingAll(many, ",", ";;"), "<" + std::string(600'000, ';') + ">");
    EXPECT_EQ(replacingAll(many, ",,", "."), "<" + std::string(150'000, '.') + ">");
}

TEST(Text, CaseMappingIsFullAndInTheRootLocale) {
    struct Case {
        std::string input;
        std::string lower;
        std::string upper;
    };
    const std::vector<Case> cases = {
        {"Hello World", "hello world", "HELLO WORLD"},
        {"ẞ", "ß", "ẞ"},
        {"straße", "straße", "STRASSE"},
        {"İstanbul", "i\u0307stanbul", "İSTANBUL"},  // not the Turkish mapping
        {"ΟΔΟΣ", "οδος", "ΟΔΟΣ"},                    // final sigma
        {"ǅ", "ǆ", "Ǆ"},
        {"ﬁ", "ﬁ", "FI"},
        {"中文😀", "中文😀", "中文😀"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lowercased(c.input), c.lower) << c.input;
        EXPECT_EQ(uppercased(c.input), c.upper) << c.input;
    }
}

TEST(Text, CaseInsensitiveComparisonUsesFullFoldingAndComposition) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"Straße", "STRASSE", true},
        {"ΟΔΟΣ", "οδοσ", true},
        {"É", "e\u0301", true},  // precomposed and decomposed
        {"Hello", "hELLO", true},
        {"中文", "中文", true},
        {"abc", "abd", false},
        {"resume", "résumé", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(compareIgnoringCase(c.a, c.b) == 0, c.equal) << c.a << " / " << c.b;
    }
    EXPECT_LT(compareIgnoringCase("apple", "BANANA"), 0);
    EXPECT_GT(compareIgnoringCase("B", "a"), 0);
    EXPECT_LT(compareIgnoringCase("z", "é"), 0);  // code point order
}

TEST(Text, ContainsIgnoringCase) {
    struct Case {
        std::string haystack;
        std::string needle;
        bool found;
    };
    const std::vector<Case> cases = {
        {"Hello World", "WORLD", true},
        {"Straße", "STRASSE", true},
        {"Straße", "SS", true},
        {"中文输入法", "输入", true},
        {"Café au lait", "CAFE\u0301", true},
        {"Résumé", "resume", false},
        {"abc", "abcd", false},
        {"abc", "", false},  // an empty term is never found
        {"", "a", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(containsIgnoringCase(c.haystack, c.needle), c.found)
            << c.haystack << " / " << c.needle;
    }
}

TEST(Text, GraphemeCountPrefixAndSuffix) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string firstTwo;
        std::string lastTwo;
    };
    const std::vector<Case> cases = {
        {"", 0, "", ""},
        {"abc", 3, "ab", "bc"},
        {"e\u0301te\u0301", 3, "e\u0301t", "te\u0301"},  // combining acute accents
        {"Hi" + kFamily + "!", 4, "Hi", kFamily + "!"},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1,
         "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
         "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"},
        {"🇨🇳🇺🇸🇯🇵", 3, "🇨🇳🇺🇸", "🇺🇸🇯🇵"},  // flags pair up regional indicators
        {"👍🏽👋🏿", 2, "👍🏽👋🏿", "👍🏽👋🏿"},    // skin tone modifiers
        {"1\uFE0F\u20E3#", 2, "1\uFE0F\u20E3#", "1\uFE0F\u20E3#"},  // keycap
        {"\u1100\u1161\u11A8한", 2, "\u1100\u1161\u11A8한", "\u1100\u1161\u11A8한"},  // Hangul jamo
        {"简体中文", 4, "简体", "中文"},
        {"a\r\nb", 3, "a\r\n", "\r\nb"},
        {"a\xFF" "b", 3, "a\xFF", "\xFF" "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
        EXPECT_EQ(graphemePrefix(c.text, 2), c.firstTwo) << c.text;
        EXPECT_EQ(graphemeSuffix(c.text, 2), c.lastTwo) << c.text;
        EXPECT_EQ(graphemePrefix(c.text, 0), "");
        EXPECT_EQ(graphemeSuffix(c.text, 0), "");
        EXPECT_EQ(graphemePrefix(c.text, kMax), c.text);
        EXPECT_EQ(graphemeSuffix(c.text, kMax), c.text);
    }
}

// "a😀中e" + combining acute: bytes a|😀😀😀😀|中中中|e|´´, UTF-16 units a|😀😀|中|e|´.
const std::string kOffsets = "a\U0001F600中e\u0301";

TEST(Text, Utf8ToUtf16OffsetsRoundInsideACodePoint) {
    struct Case {
        std::size_t byte;
        std::size_t down;
        std::size_t up;
    };
    const std::vector<Case> cases = {
        {0, 0, 0}, {1, 1, 1}, {3, 1, 3}, {5, 3, 3}, {6, 3, 4},
        {8, 4, 4}, {9, 5, 5}, {10, 5, 6}, {11, 6, 6}, {99, 6, 6},
    };
    EXPECT_EQ(utf16Length(kOffsets), 6u);
    for (const Case& c : cases) {
        EXPECT_EQ(utf16Offset(kOffsets, c.byte, Rounding::down), c.down) << c.byte;
        EXPECT_EQ(utf16Offset(kOffsets, c.byte, Rounding::up), c.up) << c.byte;
    }
}

TEST(Text, Utf16ToUtf8OffsetsNeverSplitASurrogatePair) {
    struct Case {
        std::size_t unit;
        std::size_t down;
        std::size_t up;
    };
    const std::vector<Case> cases = {
        {0, 0, 0}, {1, 1, 1}, {2, 1, 5}, {3, 5, 5}, {4, 8, 8},
        {5, 9, 9}, {6, 11, 11}, {100, 11, 11}, {kMax, 11, 11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(byteOffset(kOffsets, c.unit, Rounding::down), c.down) << c.unit;
        EXPECT_EQ(byteOffset(kOffsets, c.unit, Rounding::up), c.up) << c.unit;
    }
}

TEST(Text, SubstringByUtf16RangeWidensSplitPairsAndClamps) {
    // UTF-16 units: a 0, 😀 1-2, 中 3, 文 4, 👨 5-6, ZWJ 7, 👩 8-9, ZWJ 10, 👧 11-12, b 13.
    const std::string text = "a😀中文" + kFamily + "b";
    ASSERT_EQ(utf16Length(text), 14u);
    struct Case {
        Utf16Range range;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{0, 1}, "a"},
        {{1, 2}, "😀"},
        {{1, 1}, "😀"},
        {{2, 1}, "😀"},
        {{2, 2}, "😀中"},
        {{3, 2}, "中文"},
        {{5, 8}, kFamily},
        {{6, 3}, "\U0001F468\u200D\U0001F469"},
        {{13, 5}, "b"},
        {{4, 0}, ""},
        {{2, 0}, ""},
        {{14, 1}, ""},
        {{99, 1}, ""},
        {{0, kMax}, text},
        {{kMax, kMax}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(substringUtf16(text, c.range), c.expected)
            << c.range.location << "+" << c.range.length;
    }
    // Whatever the range, the result is well-formed UTF-8.
    for (std::size_t location = 0; location <= 15; ++location) {
        for (std::size_t length = 0; length <= 15; ++length) {
            EXPECT_TRUE(isValidUtf8(substringUtf16(text, {location, length})))
                << location << "+" << length;
        }
    }
}

TEST(Text, LossyDecodingReplacesEachMaximalSubpart) {
    const std::string fffd = "\uFFFD";
    struct Case {
        std::string bytes;
        bool valid;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        {"", true, ""},
        {"abc", true, "abc"},
        {"中文😀", true, "中文😀"},
        {"\uFFFD", true, "\uFFFD"},
        {std::string("a\0b", 3), true, std::string("a\0b", 3)},
        {"\xC0\xAF", false, fffd + fffd},                          // overlong
        {"\xED\xA0\x80", false, fffd + fffd + fffd},               // surrogate
        {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},    // above U+10FFFF
        {"\xE4\xB8", false, fffd},                                 // truncated at the end
        {"a\xE4\xB8" "b", false, "a" + fffd + "b"},
        {"\xF0\x9F\x98x", false, fffd + "x"},                      // truncated emoji
        {"\x80", false, fffd},
        {"\xFF\xFE", false, fffd + fffd},
        // The Unicode standard's example of maximal subparts.
        {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", false,
         "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
        const std::string decoded = decodeUtf8Lossy(c.bytes);
        EXPECT_EQ(decoded, c.decoded) << c.bytes;
        EXPECT_TRUE(isValidUtf8(decoded));
        // Offsets over the raw bytes agree with offsets over the decoded text.
        EXPECT_EQ(utf16Length(c.bytes), utf16Length(decoded)) << c.bytes;
    }
}

TEST(Text, SimplifiedToTraditionalChinese) {
    struct Case {
        std::string simplified;
        std::string traditional;
    };
    const std::vector<Case> cases = {
        {"简体中文", "簡體中文"},
        {"头发", "頭髮"},
        {"后来", "後來"},
        {"系统设置 > 键盘 > 听写", "系統設置 > 鍵盤 > 聽寫"},
        {"Hello, AI（测试）", "Hello, AI（測試）"},
        {"繁體", "繁體"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toTraditionalChinese(c.simplified), c.traditional) << c.simplified;
    }
}

// The transform and the break iterator keep state; each thread must get correct results while
// others use them at the same time.
TEST(Text, TransformAndGraphemesAreSafeAcrossThreads) {
    const std::string simplified = "简体中文，头发，后来";
    const std::string traditional = "簡體中文，頭髮，後來";
    std::string field;
    for (int i = 0; i < 200; ++i) {
        field += "ab" + kFamily + "中🇨🇳e\u0301";
    }
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (std::size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                if (toTraditionalChinese(simplified) != traditional) ++failures[t];
                if (graphemeCount(field) != 1200) ++failures[t];
                if (graphemePrefix(field, 3) != "ab" + kFamily) ++failures[t];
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


TEST(TextFindTest, FindsIgnoringCaseWithOffsetsOfTheOriginalText) {
    struct Case {
        std::string text, needle;
        std::size_t from;
        std::optional<TextMatch> expected;
    } cases[] = {
        {"Change the BACKGROUND", "background", 0, TextMatch{11, 21}},
        // "İ" lower-cases to two code points; offsets after it must still be those of the text.
        {"İİ background", "BACKGROUND", 0, TextMatch{5, 15}},
        {"Ärger ärger", "ÄRGER", 1, TextMatch{7, 13}},
        {"abc", "", 0, std::nullopt},
        {"abc", "abcd", 0, std::nullopt},
        {"abc", "c", 4, std::nullopt},
        {"背景 背景", "背景", 1, TextMatch{7, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.needle);
        EXPECT_EQ(findIgnoringCase(c.text, c.needle, c.from), c.expected);
    }
}

}  // namespace
}  // namespace corvanta::text
