#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/DrawingHelpers.h"
#include "support/WidgetTestSupport.h"

namespace corvanta {
namespace {

TEST(DrawingHelpersTest, ATitleShrinksToAtMost85PercentBeforeItIsElided) {
    testing::ensureWidgetApplication();
    const QFont font = dashboardBodyFont();
    const QString title = QStringLiteral("Open the main dashboard window");
    const double natural = QFontMetricsF(font).horizontalAdvance(title);
    struct Case {
        double width;
        int expectedPixelSize;
    };
    const Case cases[] = {
        {natural + 1, font.pixelSize()},       // fits: unchanged
        {natural * 0.93, 13},                  // a little too wide: smaller
        {natural * 0.5, 12},                   // far too wide: 85 % of 14 (11.9) and no smaller
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(shrunkToFit(font, title, c.width, 0.85).pixelSize(), c.expectedPixelSize);
    }
}

TEST(DrawingHelpersTest, ALongTextWrapsToItsLinesAndTheLastIsElided) {
    testing::ensureWidgetApplication();
    const QFont font = dashboardCaptionFont();
    const QString text = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    const double width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("one two three four"));
    EXPECT_EQ(wrappedLines(QStringLiteral("short"), font, width, 2), QStringList{QStringLiteral("short")});
    const QStringList lines = wrappedLines(text, font, width, 2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("one two")));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(lines[1]), width);
}

TEST(DrawingHelpersTest, GreyingKeepsTransparencyAndColoursTurnGrey) {
    QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixelColor(0, 0, QColor(200, 40, 40));
    image.setPixelColor(1, 0, QColor(0, 0, 255, 128));
    const QImage grey = desaturated(image);
    for (int x = 0; x < 2; ++x) {
        const QColor pixel = grey.pixelColor(x, 0);
        EXPECT_EQ(pixel.red(), pixel.green());
        EXPECT_EQ(pixel.green(), pixel.blue());
        EXPECT_EQ(pixel.alpha(), image.pixelColor(x, 0).alpha());
    }
    EXPECT_EQ(mixedColor(QColor(0, 0, 0, 0), QColor(255, 255, 255, 255), 0.5).alpha(), 128);
    EXPECT_NEAR(withOpacity(QColor(10, 20, 30, 200), 0.5).alphaF(), 100 / 255.0, 0.01);
}

}  // namespace
}  // namespace corvanta
