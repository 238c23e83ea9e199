#include <gtest/gtest.h>

#include "Foundation/GuiKit.h"
#include "support/WidgetTestSupport.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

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

// The code points of the installed icon set, by icon name (the set's own list).
std::map<std::string, char32_t> installedIcons() {
    std::map<std::string, char32_t> icons;
    std::ifstream list("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss");
    const std::regex entry(R"re("([a-z0-9_]+)": ([0-9a-f]+),)re");
    for (std::string line; std::getline(list, line);) {
        std::smatch match;
        if (std::regex_search(line, match, entry)) icons[match[1]] = static_cast<char32_t>(std::stoul(match[2], nullptr, 16));
    }
    return icons;
}

// The ink of a text drawn in a font, cut to its bounds (the line's own metrics place it).
QImage drawn(const QString& text, const QFont& font) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, text);
    }
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != QColor(Qt::white).rgb()) ink |= QRect(x, y, 1, 1);
        }
    }
    return image.copy(ink);
}

TEST(SymbolGlyph, EverySymbolIsOneIconOfTheInstalledSet) {
    testing::ensureWidgetApplication();
    const std::map<std::string, char32_t> installed = installedIcons();
    ASSERT_FALSE(installed.empty()) << "fonts-material-design-icons-iconfont is not installed";
    ASSERT_TRUE(QFontDatabase::families().contains(QLatin1String(kSymbolFontFamily)));
    const QFontMetricsF iconFont{QFont(QLatin1String(kSymbolFontFamily))};
    std::set<std::string_view> names;
    for (const SymbolIcon& entry : symbolIcons()) {
        EXPECT_TRUE(names.insert(entry.symbol).second) << entry.symbol << " appears twice";
        const auto found = installed.find(std::string(entry.icon));
        ASSERT_NE(found, installed.end()) << entry.symbol << ": no icon " << entry.icon;
        EXPECT_EQ(found->second, entry.codePoint) << entry.symbol;
        EXPECT_TRUE(iconFont.inFontUcs4(entry.codePoint)) << entry.symbol;
        EXPECT_EQ(symbolGlyph(entry.symbol), QString::fromUcs4(&entry.codePoint, 1)) << entry.symbol;
    }
    // A name no icon stands for draws nothing.
    EXPECT_FALSE(hasSymbolGlyph("no.such.symbol"));
    EXPECT_EQ(symbolGlyph("no.such.symbol"), QString());
}

TEST(SymbolGlyph, TheIconIsDrawnInAnyTextFont) {
    testing::ensureWidgetApplication();
    QFont iconFont{QLatin1String(kSymbolFontFamily)};
    iconFont.setPixelSize(24);
    for (const char* family : {"DejaVu Sans", "Noto Sans CJK SC"}) {
        QFont textFont(QString::fromLatin1(family));
        textFont.setPixelSize(24);
        for (const char* name : {"pin", "doc.on.doc", "paperplane.fill", "sparkles"}) {
            const QImage inText = drawn(symbolGlyph(name), textFont);
            EXPECT_EQ(inText, drawn(symbolGlyph(name), iconFont)) << family << ": " << name;
            EXPECT_FALSE(inText.isNull()) << family << ": " << name << " drew nothing";
        }
    }
}

// Every symbol name the interface's code passes (a string literal beside "symbol", "icon" or
// "glyph") has an icon, so no view draws a stray mark.
TEST(SymbolGlyph, EveryNameInTheCodeHasAnIcon) {
    // Literals in those places that name no symbol: modes and keys of stored settings.
    const std::set<std::string> notSymbols = {"avatar", "image", "prompt", "system", "text"};
    const std::regex use(R"re((symbol|Symbol|icon|Icon|glyph|Glyph)\w*\W{0,40}?"([a-z][a-z0-9]*(\.[a-z0-9]+)*)")re");
    std::set<std::string> seen;
    for (const auto& file : std::filesystem::recursive_directory_iterator(CORVANTA_SOURCE_DIR "/Corvanta")) {
        const std::string extension = file.path().extension().string();
        if (extension != ".cpp" && extension != ".h") continue;
        std::ifstream in(file.path());
        const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (auto it = std::sregex_iterator(source.begin(), source.end(), use); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[2];
            if (notSymbols.contains(name)) continue;
            seen.insert(name);
            EXPECT_TRUE(hasSymbolGlyph(name)) << name << " in " << file.path().string();
        }
    }
    // The scan finds the uses (a name of the island and one of the mini chat).
    EXPECT_TRUE(seen.contains("pin") && seen.contains("paperplane.fill"));
}

}  // namespace
}  // namespace corvanta
