#include <gtest/gtest.h>

#include "Foundation/GuiKit.h"

namespace corvanta {
namespace {

TEST(ColorFromHex, AcceptsSixOrEightDigitsOnly) {
    struct Case {
        const char* text;
        std::optional<QColor> expected;
    };
    const QColor orange(255, 136, 0);
    const Case cases[] = {
        {"#FF8800", orange},
        {"FF8800", orange},
        {"  #ff8800\n", orange},
        {"#FF8800\n", orange},
        {"#FF880080", QColor(255, 136, 0, 128)},
        {"#0E1218", QColor(14, 18, 24)},
        {"#F80", std::nullopt},
        {"##FF8800", std::nullopt},
        {"#FF8800F", std::nullopt},
        {"#FF8800FFF", std::nullopt},
        {"#GG8800", std::nullopt},
        {"#FF 8800", std::nullopt},
        {"0xFF8800", std::nullopt},  // eight characters, but not eight digits
        {"+FF8800", std::nullopt},
        {"-FF88001", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QColor> parsed = colorFromHex(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->rgba(), c.expected->rgba()) << c.text;
        }
    }
}

TEST(ParseHex, ValueAndDigitCount) {
    EXPECT_EQ(parseHex(" #20252BCC "), (ParsedHex{0x20252BCCu, 8}));
    EXPECT_EQ(parseHex("f3c26b"), (ParsedHex{0xF3C26Bu, 6}));
    EXPECT_EQ(parseHex("#ffffffff"), (ParsedHex{0xFFFFFFFFu, 8}));
    EXPECT_FALSE(parseHex("##F3C26B"));
}

TEST(HexWithOpacity, ReplacesTheAlphaOfSixOrEightDigits) {
    struct Case {
        const char* hex;
        double opacity;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"#20252BCC", 0.5, "#20252B80"},  // 127.5 rounds up
        {"#20252BCC", 2.0, "#20252BFF"},
        {"#20252BCC", -1.0, "#20252B00"},
        {"#F3C26B", 1.0, "#F3C26BFF"},
        {"f3c26b", 0.0, "#F3C26B00"},
        {"#000001FF", 0.2, "#00000133"},  // 51
        {"#F3C", 0.5, std::nullopt},
        {"nothing", 0.5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(hexString(c.hex, c.opacity), c.expected) << c.hex << " " << c.opacity;
}

TEST(HexOfColor, UpperCaseTwoDigitsEachRoundedHalfAway) {
    struct Case {
        QColor color;
        const char* withoutAlpha;
        const char* withAlpha;
    };
    const Case cases[] = {
        {QColor(255, 136, 0), "#FF8800", "#FF8800FF"},
        {QColor(10, 11, 171, 0), "#0A0BAB", "#0A0BAB00"},
        {QColor::fromRgbF(0.5f, 0.f, 1.f, 0.5f), "#8000FF", "#8000FF80"},
        {QColor::fromRgbF(0.06f, 0.05f, 0.04f), "#0F0D0A", "#0F0D0AFF"},
        {QColor::fromHsvF(0.f, 1.f, 1.f), "#FF0000", "#FF0000FF"},  // converted to RGB first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hexString(c.color, false), c.withoutAlpha);
        EXPECT_EQ(hexString(c.color, true), c.withAlpha);
        // What the parser reads back is the colour again, to the byte.
        EXPECT_EQ(colorFromHex(*hexString(c.color, true))->rgba(), c.color.toRgb().rgba());
    }
    EXPECT_EQ(hexString(QColor(), true), std::nullopt);
}

TEST(SymbolGlyph, KnownNamesHaveGlyphsOthersAQuestionMark) {
    for (const char* name : {"command", "record.circle", "xmark.circle.fill", "checkmark.circle.fill", "photo",
                             "chevron.right", "keyboard"}) {
        EXPECT_TRUE(hasSymbolGlyph(name)) << name;
        EXPECT_NE(symbolGlyph(name), QStringLiteral("?")) << name;
    }
    // The feature tour's symbols.
    for (const char* name : {"photo.on.rectangle", "arrow.up.circle.fill", "sparkles", "wand.and.rays",
                             "character.book.closed", "wrench.and.screwdriver", "mic.fill", "rectangle.stack.fill",
                             "doc.text", "note.text", "link", "arrow.right", "magnifyingglass"}) {
        EXPECT_TRUE(hasSymbolGlyph(name)) << name;
    }
    EXPECT_FALSE(hasSymbolGlyph("no.such.symbol"));
    EXPECT_EQ(symbolGlyph("no.such.symbol"), QStringLiteral("?"));
}

}  // namespace
}  // namespace corvanta
