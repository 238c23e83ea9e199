#include "AI/ChartRenderer.h"
#include "AgenticTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvanta {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 720;

QImage render(const ChartSpec& spec, int width = kWidth, int height = kHeight) {
    const auto png = ChartRenderer().renderChart(spec, width, height);
    if (!png) return {};
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()), "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

// The pixel at chart coordinates (origin bottom-left).
QColor pixelAt(const QImage& image, double x, double y) {
    return image.pixelColor(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(image.height() - y)));
}

::testing::AssertionResult isColor(const QColor& actual, const ChartColor& expected) {
    const auto near = [](int channel, double wanted) { return std::abs(channel - wanted * 255) <= 2; };
    if (near(actual.red(), expected.red) && near(actual.green(), expected.green) && near(actual.blue(), expected.blue)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got rgb(" << actual.red() << "," << actual.green() << "," << actual.blue()
                                         << ")";
}

const ChartColor kWhite{1, 1, 1};

// Calls `visit(rgb)` for every pixel of the area (chart coordinates) until it returns false.
template <class Visit>
void forEachPixel(const QImage& image, const ChartRect& area, Visit visit) {
    const int top = std::max(0, static_cast<int>(image.height() - area.maxY()));
    const int bottom = std::min(image.height(), static_cast<int>(image.height() - area.y));
    const int left = std::max(0, static_cast<int>(area.x));
    const int right = std::min(image.width(), static_cast<int>(area.maxX()));
    for (int y = top; y < bottom; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = left; x < right; ++x) {
            if (!visit(line[x])) return;
        }
    }
}

bool hasInk(const QImage& image, const ChartRect& area) {
    bool ink = false;
    forEachPixel(image, area, [&](QRgb rgb) { return !(ink = (rgb & 0xFFFFFF) != 0xFFFFFF); });
    return ink;
}

int darkest(const QImage& image, const ChartRect& area) {
    int lightness = 255;
    forEachPixel(image, area, [&](QRgb rgb) {
        lightness = std::min(lightness, QColor(rgb).lightness());
        return true;
    });
    return lightness;
}

class ChartRendering : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::ensureGuiApplication()) GTEST_SKIP() << "another Qt application type is running";
    }
};

TEST(ChartLayoutTest, AreasOfTheCanvas) {
    struct Case {
        bool hasTitle;
        bool isPie;
        double width;
        double height;
        ChartLayout expected;
    };
    const Case cases[] = {
        {true, true, 960, 720, {{40, 652, 880, 28}, {40, 40, 660, 600}, ChartRect{716, 40, 204, 600}}},
        {true, false, 960, 720, {{40, 652, 880, 28}, {40, 40, 880, 600}, std::nullopt}},
        {false, false, 960, 720, {{40, 680, 880, 0}, {40, 40, 880, 640}, std::nullopt}},
        {false, true, 500, 150, {{40, 110, 420, 0}, {40, 40, 280, 120}, ChartRect{336, 40, 124, 120}}},
    };
    for (const Case& c : cases) EXPECT_EQ(chartLayout(c.hasTitle, c.isPie, c.width, c.height), c.expected);
}

TEST(ChartLayoutTest, LegendAndLabelTexts) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case values[] = {{12.0, "12"}, {2.9996, "3"}, {12.346, "12.35"}, {-0.5, "-0.50"}, {-2, "-2"}, {-0.0004, "0"}, {1e20, "100000000000000000000"}};
    for (const Case& c : values) EXPECT_EQ(chartValueText(c.value), c.expected) << c.value;
    EXPECT_EQ(chartLegendText({"  abcdefghijklmnopqrst ", 4}), "abcdefghijklmnop... 4");
    EXPECT_EQ(chartLegendText({"abcdefghijklmnop", 4.5}), "abcdefghijklmnop 4.50");
    EXPECT_EQ(chartLegendText({"一二三四五六七八九十一二三四五六七", 1}), "一二三四五六七八九十一二三四五六... 1");
    EXPECT_EQ(chartBarLabel("abcdefghijklm"), "abcdefghijkl...");
    EXPECT_EQ(chartBarLabel(" abcdefghijkl "), "abcdefghijkl");
}

TEST_F(ChartRendering, PieSlicesAndLegend) {
    const QImage image = render({ChartType::pie, "Market share", {{"A", 30}, {"B", 50}, {"C", 20}}});
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(kWidth, kHeight));
    const auto& palette = ChartRenderer::kPalette;
    // Centre (370, 340), radius 270; slices run clockwise from straight up.
    const auto atAngle = [&](double degrees) {
        const double radians = degrees * std::numbers::pi / 180;
        return pixelAt(image, 370 + 135 * std::cos(radians), 340 + 135 * std::sin(radians));
    };
    EXPECT_TRUE(isColor(atAngle(90 - 54), palette[0]));         // A: 90° … −18°
    EXPECT_TRUE(isColor(atAngle(-18 - 90), palette[1]));        // B: −18° … −198°
    EXPECT_TRUE(isColor(atAngle(-198 - 36), palette[2]));       // C: −198° … −270°
    EXPECT_TRUE(isColor(pixelAt(image, 370, 340 + 280), kWhite));  // outside the disc
    // Legend swatches, rows from the top of the legend column.
    EXPECT_TRUE(isColor(pixelAt(image, 722, 630), palette[0]));
    EXPECT_TRUE(isColor(pixelAt(image, 722, 590), palette[2]));
    EXPECT_TRUE(hasInk(image, {736, 620, 180, 20}));  // legend text of the first row
    EXPECT_TRUE(hasInk(image, {40, 652, 880, 28}));   // title
    EXPECT_TRUE(isColor(pixelAt(image, 5, 5), kWhite));
}

TEST_F(ChartRendering, PieEdgeCases) {
    // Negative and zero values give empty slices: one full disc in colour 0, three legend rows.
    const QImage disc = render({ChartType::pie, "  ", {{"A", 3}, {"B", -2}, {"C", 0}}});
    for (double degrees : {0.0, 100.0, 200.0, 300.0}) {
        const double radians = degrees * std::numbers::pi / 180;
        EXPECT_TRUE(isColor(pixelAt(disc, 370 + 200 * std::cos(radians), 360 + 200 * std::sin(radians)),
                            ChartRenderer::kPalette[0]))
            << degrees;
    }
    EXPECT_FALSE(hasInk(disc, {0, 680, 960, 40}));  // a blank title is no title
    EXPECT_TRUE(isColor(pixelAt(disc, 722, 680 - 60 + 10), ChartRenderer::kPalette[2]));  // row 2

    std::vector<ChartDataPoint> eight;
    for (int index = 0; index < 8; ++index) eight.push_back({"P" + std::to_string(index), 1});
    const QImage wrapped = render({ChartType::pie, std::nullopt, eight});
    EXPECT_TRUE(isColor(pixelAt(wrapped, 722, 680 - 160 + 10), ChartRenderer::kPalette[0]));  // point 7

    const QImage blank = render({ChartType::pie, std::nullopt, {{"A", 0}, {"B", -1}}});
    ASSERT_FALSE(blank.isNull());
    EXPECT_FALSE(hasInk(blank, {0, 0, 960, 720}));
    EXPECT_FALSE(ChartRenderer().renderChart({ChartType::pie, "T", {}}, kWidth, kHeight));
    EXPECT_FALSE(ChartRenderer().renderChart({ChartType::bar, std::nullopt, {{"A", 1}}}, 0, kHeight));
}

TEST_F(ChartRendering, BarsWithBaselineAndLabels) {
    const QImage image = render({ChartType::bar, std::nullopt, {{"A", 1}, {"B", 2}}});
    ASSERT_FALSE(image.isNull());
    // Plot (40, 40, 880, 640): slots of 440, bars of 264 inset by 88.
    EXPECT_TRUE(isColor(pixelAt(image, 700, 670), ChartRenderer::kPalette[1]));  // B fills the height
    EXPECT_TRUE(isColor(pixelAt(image, 300, 300), ChartRenderer::kPalette[0]));  // A: half height
    EXPECT_TRUE(isColor(pixelAt(image, 300, 420), kWhite));
    EXPECT_TRUE(isColor(pixelAt(image, 100, 300), kWhite));  // between slot edge and bar
    EXPECT_TRUE(hasInk(image, {40, 22, 440, 14}));           // label under A
    EXPECT_NE(pixelAt(image, 60, 40), Qt::white);            // baseline
}

TEST_F(ChartRendering, LinesAndMarkers) {
    const QImage flat = render({ChartType::line, std::nullopt, {{"A", 5}, {"B", 5}, {"C", 5}}});
    ASSERT_FALSE(flat.isNull());
    // Every marker sits on the top edge of the plot (y 680); the line runs between them.
    EXPECT_TRUE(isColor(pixelAt(flat, 480, 680), kWhite));  // marker centre, white fill
    EXPECT_LT(darkest(flat, {476, 676, 8, 8}), 100);        // its black outline
    EXPECT_TRUE(isColor(pixelAt(flat, 260, 680), ChartRenderer::kLineColor));
    EXPECT_TRUE(isColor(pixelAt(flat, 260, 300), kWhite));

    const QImage zero = render({ChartType::line, std::nullopt, {{"A", 0}, {"B", 0}, {"C", 0}}});
    EXPECT_FALSE(hasInk(zero, {0, 0, 960, 720}));

    const QImage single = render({ChartType::line, std::nullopt, {{"Only", 4}}});
    EXPECT_TRUE(isColor(pixelAt(single, 480, 360), ChartRenderer::kPalette[0]));  // drawn as one bar
    EXPECT_TRUE(hasInk(single, {40, 22, 880, 14}));
}

}  // namespace
}  // namespace corvanta
