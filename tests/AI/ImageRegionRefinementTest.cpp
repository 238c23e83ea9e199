#include "AI/ImageRegionRefinement.h"

#include "Platform/Fake/FakeVisionAnalyzer.h"
#include "RegionTestImages.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

using testing::boxOf;
using testing::noiseImage;

constexpr double kTolerance = 1e-6;

void expectRect(const std::optional<QRectF>& actual, const QRectF& expected) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_NEAR(actual->x(), expected.x(), kTolerance);
    EXPECT_NEAR(actual->y(), expected.y(), kTolerance);
    EXPECT_NEAR(actual->width(), expected.width(), kTolerance);
    EXPECT_NEAR(actual->height(), expected.height(), kTolerance);
}

QImage solidImage(int width, int height, QColor color = QColor(128, 128, 128)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

const QSizeF kScreen(1000, 800);

TEST(ImageRegionSize, TooLargeAndTooSmall) {
    struct Case {
        QRectF rect;
        bool tooLarge;
        bool tooSmall;
    };
    const Case cases[] = {
        {QRectF(200, 200, 600, 400), false, false},
        {QRectF(0, 0, 950, 760), true, false},    // 90 % of the area
        {QRectF(0, 0, 930, 100), true, false},    // 93 % of the width
        {QRectF(0, 0, 300, 740), true, false},    // 92.5 % of the height
        {QRectF(0, 0, 880, 680), false, false},   // 74.8 % of the area
        {QRectF(10, 10, 20, 20), false, true},
        {QRectF(0, 0, 400, 47), false, true},     // below 6 % of the shorter side (48)
        {QRectF(0, 0, 88, 88), false, true},      // area share 0.00968
        {QRectF(0, 0, 90, 90), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isRegionTooLarge(c.rect, kScreen), c.tooLarge) << c.rect.width() << "x" << c.rect.height();
        EXPECT_EQ(isRegionTooSmall(c.rect, kScreen), c.tooSmall) << c.rect.width() << "x" << c.rect.height();
    }
    // A small image: the 28-pixel floor decides.
    EXPECT_TRUE(isRegionTooSmall(QRectF(0, 0, 27, 90), QSizeF(100, 100)));
    EXPECT_FALSE(isRegionTooSmall(QRectF(0, 0, 28, 90), QSizeF(100, 100)));
}

TEST(ImageRegionText, CoverageInsideAndAlongTheBorder) {
    const QRectF rect(0, 0, 100, 100);
    const QRectF topLine(0, 0, 100, 10);
    EXPECT_NEAR(textCoverage({topLine}, rect), 0.1, kTolerance);
    EXPECT_NEAR(textCoverage({topLine, topLine}, rect), 0.2, kTolerance);  // overlapping lines count twice
    EXPECT_NEAR(textCoverage({QRectF(-50, -50, 300, 300), topLine}, rect), 1.0, kTolerance);
    EXPECT_EQ(textCoverage({}, rect), 0);
    EXPECT_EQ(textCoverage({topLine}, QRectF(0, 0, 1, 100)), 0);
    EXPECT_EQ(textCoverage({QRectF(200, 200, 10, 10)}, rect), 0);

    // Border 8 pixels thick: strips of 800 + 800 + 672 + 672; the line covers the top strip and
    // two 8 × 2 corners of the side strips.
    EXPECT_NEAR(borderTextCoverage({topLine}, rect), (800.0 + 16 + 16) / 2944, kTolerance);
    // A line in the middle touches no strip.
    EXPECT_EQ(borderTextCoverage({QRectF(30, 45, 40, 10)}, rect), 0);
    // Thickness is a quarter of a short side: 20 × 80 gives 5-pixel strips.
    EXPECT_NEAR(borderTextCoverage({QRectF(0, 0, 20, 5)}, QRectF(0, 0, 20, 80)),
                (100.0) / (100 + 100 + 5 * 70 * 2), kTolerance);
    EXPECT_EQ(borderTextCoverage({topLine}, QRectF(0, 0, 100, 1)), 0);
}

TEST(ImageRegionPixels, VarianceAndFlatCells) {
    const QImage grey = solidImage(60, 60);
    EXPECT_EQ(luminanceVariance(grey, QRectF(0, 0, 60, 60)), 0);
    EXPECT_EQ(flatCellRatio(grey, QRectF(0, 0, 60, 60)), 1);

    // Black up to column 46, white from 47: five of the eight grid columns read black, a variance
    // of 0.234, far above the 0.04 that reads as 1.
    QImage halves = solidImage(80, 80, Qt::black);
    for (int y = 0; y < 80; ++y) {
        for (int x = 47; x < 80; ++x) halves.setPixel(x, y, qRgb(255, 255, 255));
    }
    EXPECT_EQ(luminanceVariance(halves, QRectF(0, 0, 80, 80)), 1);
    // Of the 6 × 6 cells only the fourth column (points at x 43 and 50) straddles the edge.
    EXPECT_NEAR(flatCellRatio(halves, QRectF(0, 0, 80, 80)), 30.0 / 36, kTolerance);
    EXPECT_NEAR(flatCellRatio(noiseImage(120, 120), QRectF(0, 0, 120, 120)), 0, 0.1);

    // Degenerate rectangles and rectangles outside the bitmap read nothing.
    EXPECT_EQ(luminanceVariance(halves, QRectF(0, 0, 1, 80)), 0);
    EXPECT_EQ(flatCellRatio(halves, QRectF(0, 0, 80, 1)), 0);
    EXPECT_EQ(luminanceVariance(halves, QRectF(500, 500, 80, 80)), 0);
    EXPECT_EQ(flatCellRatio(halves, QRectF(500, 500, 80, 80)), 0);
    // Half outside: only the points on the bitmap count (the white half alone is flat).
    EXPECT_EQ(luminanceVariance(halves, QRectF(50, 0, 80, 80)), 0);
    EXPECT_EQ(flatCellRatio(halves, QRectF(50, 0, 80, 80)), 1);
}

TEST(ImageRegionPixels, SamplesTheRectangleWhereItIsInTheBitmap) {
    // Texture in the top quarter, flat grey below: the top band must read as textured.
    QImage image = solidImage(100, 100);
    const QImage noise = noiseImage(100, 25);
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 100; ++x) image.setPixel(x, y, noise.pixel(x, y));
    }
    const QRectF topBand(0, 0, 100, 25);
    EXPECT_GT(luminanceVariance(image, topBand), 0.5);
    EXPECT_LT(flatCellRatio(image, topBand), 0.2);
    const QRectF bottomBand(0, 75, 100, 25);
    EXPECT_EQ(luminanceVariance(image, bottomBand), 0);
    EXPECT_EQ(flatCellRatio(image, bottomBand), 1);
}

class RegionDetectionTest : public ::testing::Test {
protected:
    ImageRegionAnalysis analysisOf(QImage image) { return ImageRegionAnalysis(std::move(image), vision); }

    void detect(std::initializer_list<std::pair<QRectF, double>> rectangles) {
        std::vector<RectangleObservation> observations;
        for (const auto& [rect, confidence] : rectangles) observations.push_back({boxOf(rect, kScreen), confidence});
        vision.setRectangles(std::move(observations));
    }

    FakeVisionAnalyzer vision;
    const QImage screen = noiseImage(1000, 800);
};

TEST_F(RegionDetectionTest, ObservationsAreFilteredAndScored) {
    const auto analysis = analysisOf(screen);
    EXPECT_FALSE(detectImageRectangle(analysis, std::nullopt, std::nullopt));

    // Aspect 6 and an area share of 0.04 are never chosen.
    detect({{QRectF(100, 100, 600, 100), 1.0}, {QRectF(100, 100, 200, 160), 1.0}});
    EXPECT_FALSE(detectImageRectangle(analysis, std::nullopt, std::nullopt));

    // The larger confident rectangle wins; zero confidence never does.
    detect({{QRectF(100, 100, 300, 200), 0.9}, {QRectF(100, 100, 500, 400), 0.9}, {QRectF(0, 0, 10, 10), 0.0}});
    expectRect(detectImageRectangle(analysis, std::nullopt, std::nullopt), QRectF(100, 100, 500, 400));
    detect({{QRectF(100, 100, 500, 400), 0.0}});
    EXPECT_FALSE(detectImageRectangle(analysis, std::nullopt, std::nullopt));

    // Equal scores: the earlier observation wins.
    detect({{QRectF(100, 100, 300, 300), 0.8}, {QRectF(500, 100, 300, 300), 0.8}});
    expectRect(detectImageRectangle(analysis, std::nullopt, std::nullopt), QRectF(100, 100, 300, 300));
}

TEST_F(RegionDetectionTest, StrongHintKeepsOnlyNearbyRectangles) {
    const auto analysis = analysisOf(screen);
    detect({{QRectF(50, 50, 500, 400), 0.9}, {QRectF(600, 450, 300, 300), 0.9}});
    const QRectF hint(620, 470, 250, 250);
    expectRect(detectImageRectangle(analysis, hint, 0.8), QRectF(600, 450, 300, 300));
    // A weak hint (low confidence, no confidence, or too large) plays no part.
    expectRect(detectImageRectangle(analysis, hint, 0.5), QRectF(50, 50, 500, 400));
    expectRect(detectImageRectangle(analysis, hint, std::nullopt), QRectF(50, 50, 500, 400));
    expectRect(detectImageRectangle(analysis, QRectF(0, 0, 990, 790), 0.9), QRectF(50, 50, 500, 400));
    // A rectangle barely overlapping the hint still counts when the hint holds its centre.
    detect({{QRectF(100, 100, 400, 300), 0.9}});
    expectRect(detectImageRectangle(analysis, QRectF(280, 230, 60, 60), 0.9), QRectF(100, 100, 400, 300));
    EXPECT_FALSE(detectImageRectangle(analysis, QRectF(480, 380, 60, 60), 0.9));
}

TEST_F(RegionDetectionTest, TextInsideAndFlatAreasLowerTheScore) {
    const QRectF left(50, 100, 400, 400);
    const QRectF right(550, 100, 400, 400);
    detect({{left, 0.9}, {right, 0.9}});
    // Text over the left rectangle makes the right one win.
    vision.setTextLines({boxOf(QRectF(50, 100, 400, 120), kScreen), boxOf(QRectF(50, 380, 400, 120), kScreen)});
    expectRect(detectImageRectangle(analysisOf(screen), std::nullopt, std::nullopt), right);

    // A flat grey right half makes the left one win.
    vision.setTextLines({});
    QImage halfFlat = screen;
    for (int y = 0; y < 800; ++y) {
        for (int x = 500; x < 1000; ++x) halfFlat.setPixel(x, y, qRgb(200, 200, 200));
    }
    expectRect(detectImageRectangle(analysisOf(halfFlat), std::nullopt, std::nullopt), left);
}

TEST_F(RegionDetectionTest, RefinementDecisions) {
    const auto analysis = analysisOf(screen);
    const QRectF detected(300, 200, 400, 300);  // 15 % of the image
    detect({{detected, 0.9}});

    // Confident and plausible: kept without running the detector.
    const QRectF plausible(200, 200, 600, 400);
    expectRect(refineImageRegion(LocatedImageRegion{plausible, 0.8}, analysis), plausible);
    expectRect(refineImageRegion(LocatedImageRegion{plausible, std::nullopt}, analysis), plausible);
    EXPECT_EQ(vision.rectangleRequests(), 0);

    // Low confidence: the detection wins whatever its size.
    expectRect(refineImageRegion(LocatedImageRegion{plausible, 0.3}, analysis), detected);
    // Too large with high confidence: a weak hint; the 15 % detection replaces it.
    expectRect(refineImageRegion(LocatedImageRegion{QRectF(0, 0, 990, 790), 0.9}, analysis), detected);
    // Too small: a detection at least 90 % of the box's area leaves the box.
    const QRectF tiny(490, 340, 20, 20);
    expectRect(refineImageRegion(LocatedImageRegion{tiny, 0.7}, analysis), tiny);
    // Confidence between 0.45 and 0.55: the detection wins.
    expectRect(refineImageRegion(LocatedImageRegion{tiny, 0.5}, analysis), detected);
    // Without a located region the detection alone decides.
    expectRect(refineImageRegion(std::nullopt, analysis), detected);

    // Nothing detected: the located region, or nothing.
    vision.setRectangles({});
    expectRect(refineImageRegion(LocatedImageRegion{tiny, 0.3}, analysis), tiny);
    EXPECT_FALSE(refineImageRegion(std::nullopt, analysis));
}

TEST_F(RegionDetectionTest, TextLinesAreRecognisedOncePerAnalysis) {
    vision.setTextLines({boxOf(QRectF(10, 10, 200, 20), kScreen)});
    detect({{QRectF(100, 100, 300, 300), 0.9}, {QRectF(500, 100, 300, 300), 0.8}});
    const auto analysis = analysisOf(screen);
    detectImageRectangle(analysis, std::nullopt, std::nullopt);
    allowsNearFullCrop(analysis, QRectF(0, 0, 1000, 800));
    expectRect(std::optional(analysis.textLines().front()), QRectF(10, 10, 200, 20));
    EXPECT_EQ(vision.textRequests(), 1);
}

TEST(TitleBandTrim, CutsCaptionTextOffTheTop) {
    const QImage flat = solidImage(1000, 800);
    // 500 pixels high: the strip is the top 60 pixels; the top moves 6 pixels below the line.
    const QRectF tall(100, 100, 600, 500);
    expectRect(std::optional(trimTopTextBand(tall, {QRectF(120, 110, 300, 30)}, flat)), QRectF(100, 146, 600, 454));
    // ... but never more than the outer band (110 pixels).
    expectRect(std::optional(trimTopTextBand(tall, {QRectF(120, 110, 300, 200)}, flat)), QRectF(100, 210, 600, 390));

    // 100 pixels high, a wide line 5 to 40 pixels below the top: the top moves down by 22.
    const QRectF shortRect(0, 0, 400, 100);
    expectRect(std::optional(trimTopTextBand(shortRect, {QRectF(0, 5, 400, 35)}, flat)), QRectF(0, 22, 400, 78));
}

TEST(TitleBandTrim, LeavesTheRectangleWhenTheBandIsNoCaption) {
    const QImage flat = solidImage(1000, 800);
    const QImage noise = noiseImage(1000, 800);
    const QRectF rect(100, 100, 600, 500);
    // No line in the strip, or a degenerate rectangle.
    EXPECT_EQ(trimTopTextBand(rect, {QRectF(120, 300, 300, 30)}, flat), rect);
    EXPECT_EQ(trimTopTextBand(rect, {}, flat), rect);
    EXPECT_EQ(trimTopTextBand(QRectF(0, 0, 1, 100), {QRectF(0, 0, 1, 10)}, flat), QRectF(0, 0, 1, 100));
    // A little text (3 % of the strip) trims on a flat band, not on a textured one.
    const QRectF smallLine(100, 110, 60, 18);
    EXPECT_NE(trimTopTextBand(rect, {smallLine}, flat), rect);
    EXPECT_EQ(trimTopTextBand(rect, {smallLine}, noise), rect);
    // A line that only touches the strip's top edge covers nothing of it.
    EXPECT_EQ(trimTopTextBand(rect, {QRectF(100, 70, 600, 30)}, flat), rect);
}

TEST(NearFullCrop, PictureLikeScreenshotsOnly) {
    FakeVisionAnalyzer vision;
    const QImage noise = noiseImage(1000, 800);
    const QRectF nearlyAll(10, 10, 980, 780);  // 95.6 % of the area

    EXPECT_TRUE(allowsNearFullCrop(ImageRegionAnalysis(noise, vision), nearlyAll));
    // Flat cells refuse the near-full crop but not a region of 80 % or less.
    EXPECT_FALSE(allowsNearFullCrop(ImageRegionAnalysis(solidImage(1000, 800), vision), nearlyAll));
    EXPECT_TRUE(allowsNearFullCrop(ImageRegionAnalysis(solidImage(1000, 800), vision), QRectF(0, 0, 800, 700)));

    // A line along the top border covering about 2 % of the border strips.
    vision.setTextLines({boxOf(QRectF(10, 10, 300, 15), kScreen)});
    EXPECT_FALSE(allowsNearFullCrop(ImageRegionAnalysis(noise, vision), nearlyAll));
    // Far from the border, the same amount of text is accepted.
    vision.setTextLines({boxOf(QRectF(300, 400, 300, 15), kScreen)});
    EXPECT_TRUE(allowsNearFullCrop(ImageRegionAnalysis(noise, vision), nearlyAll));
}

}  // namespace
}  // namespace corvanta
