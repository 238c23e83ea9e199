#include <gtest/gtest.h>

#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <string>
#include <vector>

#include "Platform/Linux/AtspiTextItems.h"
#include "support/WidgetTestSupport.h"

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
// sentences QTextBoundaryFinder finds, and the dictionary's words next to Chinese or Thai): texts
// that begin with something other than a letter, that end in a word, Chinese and Thai among Latin
// words and emoji, an emoji asked for at either half.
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
        // Chinese: one word of ICU's dictionary.
        {"你好", 0, wordStart, at, "你好", 0, 2},
        {"你好", 0, wordEnd, at, "你好", 0, 2},
        {"你好", 1, wordEnd, at, "你好", 0, 2},
        {"你好", 2, wordStart, at, "你好", 0, 2},
        {"你好", 1, character, at, "好", 1, 2},
        // Words of Chinese or Thai between Latin words and emoji: the dictionary's words, the
        // others as before.
        {"(draft) 今天 😀 weather", 1, wordStart, at, "draft) ", 1, 8},
        {"(draft) 今天 😀 weather", 8, wordStart, at, "今天 😀 ", 8, 14},
        {"(draft) 今天 😀 weather", 9, wordEnd, at, ") 今天", 6, 10},
        {"(draft) 今天 😀 weather", 16, wordStart, at, "weather", 14, 21},
        {"abc中文def", 1, wordStart, at, "abc", 0, 3},
        {"abc中文def", 4, wordEnd, at, "中文", 3, 5},
        {"สวัสดีครับ ผมชื่อ", 0, wordStart, at, "สวัสดี", 0, 6},
        {"สวัสดีครับ ผมชื่อ", 7, wordStart, at, "ครับ ", 6, 11},
        {"สวัสดีครับ ผมชื่อ", 12, wordEnd, at, " ผม", 10, 13},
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

// Chinese and Japanese words are those of ICU's dictionaries: the word start and the word end items
// at every offset of a text, by the text's words ("你好", "今天", "天气", "怎么", "样", "我", "很好"
// and "今日", "は", "いい", "天気", "です", "ね"), with the punctuation after a word in its start
// type's item and before the next word in the end type's.
TEST(AtspiTextItemsTest, ChineseAndJapaneseWordsAtEveryOffsetAreTheDictionarysWords) {
    struct Case {
        const char* text;
        TextBoundary boundary;
        // The item at each offset, from 0 to the text's length.
        std::vector<const char*> items;
    };
    const char* chinese = "你好，今天天气怎么样？我很好。";
    const char* japanese = "今日はいい天気ですね。";
    const Case cases[] = {
        {chinese,
         TextBoundary::wordStart,
         {"你好，", "你好，", "你好，", "今天", "今天", "天气", "天气", "怎么", "怎么", "样？", "样？", "我", "很好。",
          "很好。", "很好。", "很好。"}},
        {chinese,
         TextBoundary::wordEnd,
         {"你好", "你好", "，今天", "，今天", "，今天", "天气", "天气", "怎么", "怎么", "样", "？我", "？我", "很好",
          "很好", "。", "。"}},
        {japanese,
         TextBoundary::wordStart,
         {"今日", "今日", "は", "いい", "いい", "天気", "天気", "です", "です", "ね。", "ね。", "ね。"}},
        {japanese,
         TextBoundary::wordEnd,
         {"今日", "今日", "は", "いい", "いい", "天気", "天気", "です", "です", "ね", "。", "。"}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        ASSERT_EQ(c.items.size(), static_cast<std::size_t>(text.size()) + 1) << c.text;
        for (int offset = 0; offset <= text.size(); ++offset) {
            SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(offset) + " type " +
                         std::to_string(static_cast<int>(c.boundary)));
            const TextItem item = atspi::textItem(text, offset, c.boundary, ItemPlace::at);
            EXPECT_EQ(item.text.toStdString(), c.items[static_cast<std::size_t>(offset)]);
            EXPECT_EQ(item.text, text.mid(item.start, item.end - item.start));
        }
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
        "今日はいい天気ですね。東京タワーへ",
        "สวัสดีครับ ผมชื่อสมชาย",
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

// A multi-line field's lines are the lines its layout shows: a paragraph wrapped on three lines,
// then a short one after a line break. A start type's line runs to where the next shown line
// starts (a wrapped line holds the space it wrapped at, the paragraph's last line its line break),
// an end type's from the end of the line before; the lines before and after an offset are the
// shown lines around it, across the line break too.
TEST(AtspiTextItemsTest, AMultiLineFieldsLinesAreTheLinesItsLayoutShows) {
    testing::ensureWidgetApplication();
    QString paragraph;
    while (paragraph.size() < 200) paragraph += QStringLiteral("weather ");
    paragraph += QStringLiteral("forecast");
    const QString text = paragraph + QStringLiteral("\nshort");
    const int end = static_cast<int>(paragraph.size());
    const int length = static_cast<int>(text.size());
    QTextDocument document;
    document.setPlainText(text);
    document.setTextWidth(document.idealWidth() / 2.6);
    // Laid out whole at that width.
    (void)document.size();
    QTextLayout* layout = document.firstBlock().layout();
    ASSERT_EQ(layout->lineCount(), 3) << "the paragraph shows on three lines";
    const int second = layout->lineAt(1).textStart();
    const int third = layout->lineAt(2).textStart();
    ASSERT_EQ(paragraph.at(second - 1), u' ') << "the lines wrap at word boundaries";
    ASSERT_EQ(paragraph.at(third - 1), u' ');

    struct Expected {
        TextBoundary boundary;
        ItemPlace place;
        // The item for an offset in each shown line.
        std::pair<int, int> lines[4];
    };
    const Expected expected[] = {
        {TextBoundary::lineStart, ItemPlace::at, {{0, second}, {second, third}, {third, end + 1}, {end + 1, length}}},
        {TextBoundary::lineEnd, ItemPlace::at, {{0, second}, {second, third}, {third, end}, {end, length}}},
        {TextBoundary::lineStart, ItemPlace::before, {{0, 0}, {0, second}, {second, third}, {third, end + 1}}},
        {TextBoundary::lineEnd, ItemPlace::before, {{0, 0}, {0, second}, {second, third}, {third, end}}},
        {TextBoundary::lineStart,
         ItemPlace::after,
         {{second, third}, {third, end + 1}, {end + 1, length}, {length, length}}},
        {TextBoundary::lineEnd, ItemPlace::after, {{second, third}, {third, end}, {end, length}, {length, length}}},
    };
    for (int offset = 0; offset <= length; ++offset) {
        const int line = offset < second ? 0 : offset < third ? 1 : offset <= end ? 2 : 3;
        const std::vector<atspi::TextLine> shown = atspi::shownLines(document, offset);
        for (const Expected& e : expected) {
            SCOPED_TRACE("at " + std::to_string(offset) + " type " + std::to_string(static_cast<int>(e.boundary)) +
                         " place " + std::to_string(static_cast<int>(e.place)));
            const TextItem item = atspi::textItem(text, offset, e.boundary, e.place, shown);
            const auto [start, stop] = e.lines[line];
            EXPECT_EQ(written(item), written(TextItem{text.mid(start, stop - start), start, stop}));
        }
    }
}

// A layout that wraps nothing shows the text's lines: the items of its lines, read around each offset
// of many paragraphs, are those of the line breaks, whatever the boundary type and the place.
TEST(AtspiTextItemsTest, ALayoutsUnwrappedLinesAreTheTextsLines) {
    testing::ensureWidgetApplication();
    const QString text = QStringLiteral("one\ntwo three\n\nfour\nfive six seven\n\nnine\nten\n");
    QTextDocument document;
    document.setPlainText(text);
    const int length = static_cast<int>(text.size());
    for (int offset = 0; offset <= length; ++offset) {
        const std::vector<atspi::TextLine> shown = atspi::shownLines(document, offset);
        for (const TextBoundary boundary : {TextBoundary::lineStart, TextBoundary::lineEnd}) {
            for (const ItemPlace place : kPlaces) {
                SCOPED_TRACE("at " + std::to_string(offset) + " type " + std::to_string(static_cast<int>(boundary)) +
                             " place " + std::to_string(static_cast<int>(place)));
                EXPECT_EQ(written(atspi::textItem(text, offset, boundary, place, shown)),
                          written(atspi::textItem(text, offset, boundary, place)));
            }
        }
    }
}

// A password field answers its mask, one mask character per character of the secret, at the
// field's own offsets: its text and any part of it, the items of every boundary type before, at
// and after every offset, and the character at each offset; never a character of the secret.
TEST(AtspiTextItemsTest, APasswordFieldAnswersOneMaskCharacterPerCharacter) {
    // Nine characters (code points, as GTK counts them) in ten UTF-16 units: the emoji takes two, the
    // accent is a character of its own.
    const QString secret = QString::fromUtf8("pa 😀s.e\u0301d");
    const QChar mask(atspi::kMaskCharacter);
    const atspi::MaskedText masked(secret);
    EXPECT_EQ(masked.text(0, -1), QString(9, mask));
    EXPECT_EQ(masked.text(0, 10), QString(9, mask));
    EXPECT_EQ(masked.text(3, 5), QString(1, mask)) << "the emoji";
    EXPECT_EQ(masked.text(4, 10), QString(5, mask)) << "from the emoji's second half";
    EXPECT_EQ(masked.text(6, 6), QString());
    EXPECT_EQ(masked.item(4, TextBoundary::character, ItemPlace::at), (TextItem{QString(1, mask), 3, 5}));
    EXPECT_EQ(masked.item(0, TextBoundary::wordStart, ItemPlace::at), (TextItem{QString(9, mask), 0, 10}))
        << "the mask has no words";
    EXPECT_EQ(masked.item(0, TextBoundary::lineStart, ItemPlace::at), (TextItem{QString(9, mask), 0, 10}))
        << "nor lines";
    // The number of characters of the secret that start in [start, end).
    const auto characters = [&](int start, int end) {
        int count = 0;
        for (int at = start; at < end; ++at) count += secret.at(at).isLowSurrogate() ? 0 : 1;
        return count;
    };
    for (int offset = -1; offset <= 11; ++offset) {
        EXPECT_EQ(masked.characterAt(offset), offset >= 0 && offset < 10 ? U'\u25CF' : 0U) << offset;
        for (const TextBoundary boundary : kBoundaries) {
            for (const ItemPlace place : kPlaces) {
                SCOPED_TRACE("at " + std::to_string(offset) + " type " + std::to_string(static_cast<int>(boundary)) +
                             " place " + std::to_string(static_cast<int>(place)));
                const TextItem item = masked.item(offset, boundary, place);
                ASSERT_LE(0, item.start);
                ASSERT_LE(item.start, item.end);
                ASSERT_LE(item.end, 10);
                EXPECT_FALSE(atspi::splitsPair(secret, item.start) || atspi::splitsPair(secret, item.end));
                EXPECT_EQ(item.text, QString(characters(item.start, item.end), mask)) << written(item);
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
