#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "Platform/Linux/AtspiTextItems.h"

namespace corvanta {
namespace {

using atspi::ItemPlace;
using atspi::TextBoundary;
using atspi::TextItem;

constexpr TextBoundary kBoundaries[] = {
    TextBoundary::character,   TextBoundary::wordStart, TextBoundary::wordEnd, TextBoundary::sentenceStart,
    TextBoundary::sentenceEnd, TextBoundary::lineStart, TextBoundary::lineEnd,
};
constexpr ItemPlace kPlaces[] = {ItemPlace::before, ItemPlace::at, ItemPlace::after};

std::string written(const TextItem& item) {
    return "\"" + item.text.toStdString() + "\" " + std::to_string(item.start) + "-" + std::to_string(item.end);
}

// The items GTK answers for these texts (its meaning of each boundary type, over the words and
// sentences QTextBoundaryFinder finds): texts that begin with something other than a letter, that
// end in a word, Chinese without words, an emoji asked for at either half.
TEST(AtspiTextItemsTest, ItemsAreTheOnesGtkAnswers) {
    struct Case {
        const char* text;
        int offset;
        TextBoundary boundary;
        ItemPlace place;
        const char* expected;
        int start;
        int end;
    };
    using enum TextBoundary;
    const ItemPlace at = ItemPlace::at;
    const ItemPlace before = ItemPlace::before;
    const ItemPlace after = ItemPlace::after;
    const char* draft = "(draft) what is the weather";
    const char* day = "Hi there. Good day";
    const Case cases[] = {
        // A text that begins with punctuation, at its start, its second offset, its middle, its end.
        {draft, 0, character, at, "(", 0, 1},
        {draft, 0, wordStart, at, "(", 0, 1},
        {draft, 0, wordEnd, at, "(draft", 0, 6},
        {draft, 0, sentenceStart, at, draft, 0, 27},
        {draft, 0, sentenceEnd, at, draft, 0, 27},
        {draft, 0, lineStart, at, draft, 0, 27},
        {draft, 0, lineEnd, at, draft, 0, 27},
        {draft, 1, wordStart, at, "draft) ", 1, 8},
        {draft, 1, wordEnd, at, "(draft", 0, 6},
        {draft, 13, wordStart, at, "is ", 13, 16},
        {draft, 13, wordEnd, at, " is", 12, 15},
        {draft, 14, wordStart, at, "is ", 13, 16},
        {draft, 27, character, at, "", 27, 27},
        {draft, 27, wordStart, at, "weather", 20, 27},
        {draft, 27, wordEnd, at, "", 27, 27},
        {draft, 27, sentenceStart, at, draft, 0, 27},
        {draft, 27, sentenceEnd, at, "", 27, 27},
        {draft, 8, wordStart, before, "draft) ", 1, 8},
        {draft, 8, wordEnd, before, "(draft", 0, 6},
        {draft, 8, wordStart, after, "is ", 13, 16},
        {draft, 8, wordEnd, after, " is", 12, 15},
        {draft, 0, wordStart, before, "", 0, 0},
        {draft, 27, wordStart, after, "", 27, 27},
        {draft, 27, character, before, "r", 26, 27},
        // A blank first.
        {" weather", 0, wordStart, at, " ", 0, 1},
        {" weather", 0, wordEnd, at, " weather", 0, 8},
        {" weather", 1, wordStart, at, "weather", 1, 8},
        {" weather", 0, sentenceStart, at, " ", 0, 1},
        {" weather", 0, sentenceEnd, at, " weather", 0, 8},
        // Chinese: no words of QTextBoundaryFinder's, so the whole text.
        {"你好", 0, wordStart, at, "你好", 0, 2},
        {"你好", 0, wordEnd, at, "你好", 0, 2},
        {"你好", 1, wordEnd, at, "你好", 0, 2},
        {"你好", 2, wordStart, at, "你好", 0, 2},
        {"你好", 1, character, at, "好", 1, 2},
        // An emoji is one character at either of its offsets.
        {"😀 hi", 0, character, at, "😀", 0, 2},
        {"😀 hi", 1, character, at, "😀", 0, 2},
        {"😀 hi", 1, character, after, " ", 2, 3},
        {"😀 hi", 2, character, before, "😀", 0, 2},
        {"😀 hi", 1, wordStart, at, "😀 ", 0, 3},
        {"😀 hi", 1, wordEnd, at, "😀 hi", 0, 5},
        // Sentences end before their spaces and start after them.
        {day, 0, sentenceStart, at, "Hi there. ", 0, 10},
        {day, 0, sentenceEnd, at, "Hi there.", 0, 9},
        {day, 12, sentenceEnd, at, " Good day", 9, 18},
        {day, 12, sentenceStart, before, "Hi there. ", 0, 10},
        {day, 0, sentenceStart, after, "Good day", 10, 18},
        {day, 18, wordStart, at, "day", 15, 18},
        {day, 18, sentenceStart, at, "Good day", 10, 18},
        // Lines: a start type's line holds its break, an end type's the break before it.
        {"one\ntwo\n", 0, lineStart, at, "one\n", 0, 4},
        {"one\ntwo\n", 0, lineEnd, at, "one", 0, 3},
        {"one\ntwo\n", 3, lineStart, at, "one\n", 0, 4},
        {"one\ntwo\n", 5, lineStart, at, "two\n", 4, 8},
        {"one\ntwo\n", 5, lineEnd, at, "\ntwo", 3, 7},
        {"one\ntwo\n", 5, lineStart, before, "one\n", 0, 4},
        {"one\ntwo\n", 5, lineEnd, before, "one", 0, 3},
        {"one\ntwo\n", 0, lineStart, after, "two\n", 4, 8},
        {"one\ntwo\n", 0, lineEnd, after, "\ntwo", 3, 7},
        {"one\ntwo\n", 0, lineStart, before, "", 0, 0},
        {"one\ntwo\n", 8, lineStart, at, "", 8, 8},
        {"one\ntwo\n", 8, lineEnd, at, "\n", 7, 8},
        {"one\r\ntwo", 6, lineStart, at, "two", 5, 8},
        // An empty text has no items.
        {"", 0, wordStart, at, "", 0, 0},
        {"", 0, lineEnd, after, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.offset) + " type " +
                     std::to_string(static_cast<int>(c.boundary)) + " place " +
                     std::to_string(static_cast<int>(c.place)));
        const TextItem item = atspi::textItem(QString::fromUtf8(c.text), c.offset, c.boundary, c.place);
        EXPECT_EQ(written(item), written(TextItem{QString::fromUtf8(c.expected), c.start, c.end}));
    }
}

// On texts of every kind, every boundary type before, at and after every offset answers a piece of
// the text that it names rightly, never splits a character, holds the offset (the item at it), lies
// before or after it (the items before and after it); the items at their own ends, from the start,
// cover the text one after the other.
TEST(AtspiTextItemsTest, EveryOffsetOfEveryTextAnswersAPieceOfItAroundTheOffset) {
    const char* texts[] = {
        "",
        " ",
        "   ",
        "(draft) what is the weather",
        " weather",
        "\"quoted\" text",
        "- dash",
        "#tag $5.00 ~home",
        ".dot _under",
        "Ends with punctuation!?",
        "trailing... ",
        "你好，世界。再见！",
        "😀",
        "😀😀 hi 😀",
        "👍🏽 ok 👨‍👩‍👧",
        "e\u0301te\u0301",
        "mixed 中文 and English. 😀 Done! ",
        "one\ntwo\n\nthree",
        "\r\nx\r\n",
        "Hi there. Good day",
        "ｶﾀｶﾅ カタカナabc",
        "a.b,c;d:e",
        "\u2029para\u2028line",
    };
    for (const char* raw : texts) {
        const QString text = QString::fromUtf8(raw);
        const int length = static_cast<int>(text.size());
        for (const TextBoundary boundary : kBoundaries) {
            for (const ItemPlace place : kPlaces) {
                for (int offset = 0; offset <= length; ++offset) {
                    SCOPED_TRACE(std::string(raw) + " at " + std::to_string(offset) + " type " +
                                 std::to_string(static_cast<int>(boundary)) + " place " +
                                 std::to_string(static_cast<int>(place)));
                    const TextItem item = atspi::textItem(text, offset, boundary, place);
                    ASSERT_LE(0, item.start);
                    ASSERT_LE(item.start, item.end);
                    ASSERT_LE(item.end, length);
                    EXPECT_EQ(item.text, text.mid(item.start, item.end - item.start));
                    EXPECT_FALSE(atspi::splitsPair(text, item.start) || atspi::splitsPair(text, item.end))
                        << written(item);
                    const int at = atspi::splitsPair(text, offset) ? offset - 1 : offset;
                    const bool placed = place == ItemPlace::at       ? item.start <= at && at <= item.end
                                        : place == ItemPlace::before ? item.end <= at
                                                                     : item.start >= at;
                    EXPECT_TRUE(placed) << written(item);
                }
                // The items at their own ends cover the text (a line end type's item at its end is
                // the same line).
                if (place != ItemPlace::at || boundary == TextBoundary::lineEnd || length == 0) continue;
                int covered = 0;
                while (covered < length) {
                    const TextItem item = atspi::textItem(text, covered, boundary, ItemPlace::at);
                    ASSERT_EQ(item.start, covered) << raw << " type " << static_cast<int>(boundary);
                    ASSERT_GT(item.end, covered) << raw << " type " << static_cast<int>(boundary);
                    covered = item.end;
                }
            }
        }
    }
}

TEST(AtspiTextItemsTest, TheCharacterAtAnOffsetIsAWholeCodePoint) {
    const QString text = QString::fromUtf8("a€😀");
    EXPECT_EQ(atspi::characterAt(text, 0), U'a');
    EXPECT_EQ(atspi::characterAt(text, 1), U'€');
    EXPECT_EQ(atspi::characterAt(text, 2), U'😀');
    EXPECT_EQ(atspi::characterAt(text, 3), U'😀') << "the second half of the pair";
    EXPECT_EQ(atspi::characterAt(text, 4), 0U);
    EXPECT_EQ(atspi::characterAt(text, -1), 0U);
}

// The length of an insertion counts UTF-8 bytes: -1 or the text's size or more insert it whole, less
// the longest prefix of whole characters within it.
TEST(AtspiTextItemsTest, AnInsertionTakesTheWholeCharactersWithinItsBytes) {
    struct Case {
        const char* text;
        qint64 length;
        const char* inserted;
    };
    const Case cases[] = {
        {"hello", -1, "hello"},
        {"hello", 5, "hello"},
        {"hello", 99, "hello"},
        {"hello", 2, "he"},
        {"hello", 0, ""},
        {"€ café", 9, "€ café"},
        {"€ café", 8, "€ caf"},
        {"€ café", 2, ""},
        {"€ café", 3, "€"},
        {"你好", 6, "你好"},
        {"你好", -1, "你好"},
        {"你好", 5, "你"},
        {"😀", 4, "😀"},
        {"😀", 1, ""},
        {"😀", 3, ""},
        {"a😀b", 5, "a😀"},
        {"x", -2147483648LL, "x"},
        {"", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.length));
        EXPECT_EQ(atspi::insertedPart(QString::fromUtf8(c.text), c.length).toStdString(), c.inserted);
    }
}

}  // namespace
}  // namespace corvanta
