#include "Platform/Linux/LinuxVisionAnalyzer.h"
#include "Platform/Linux/EngineModules.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace corvanta {
namespace {

// Text rendering needs a GUI application; the offscreen platform serves without a display.
void ensureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "corvanta_platformlinux_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

// The normalised box in pixels of a width × height image, origin top-left.
QRectF inPixels(const NormalizedBox& box, int width, int height) {
    return QRectF(box.x * width, (1.0 - box.maxY()) * height, box.width * width, box.height * height);
}

bool near(const QRectF& found, const QRectF& expected, double tolerance) {
    return std::abs(found.left() - expected.left()) <= tolerance && std::abs(found.top() - expected.top()) <= tolerance &&
           std::abs(found.right() - expected.right()) <= tolerance &&
           std::abs(found.bottom() - expected.bottom()) <= tolerance;
}

class LinuxVisionAnalyzerTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 500;
    // A framed picture (a gradient with a border) below a caption line, on a light page.
    const QRect picture{360, 150, 360, 260};
    const QRect caption{40, 50, 600, 50};

    static void SetUpTestSuite() { ensureGuiApplication(); }

    QImage page() const {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(QColor(245, 245, 245));
        QPainter painter(&image);
        QLinearGradient gradient(picture.topLeft(), picture.bottomRight());
        gradient.setColorAt(0, QColor(30, 90, 160));
        gradient.setColorAt(1, QColor(200, 120, 40));
        painter.fillRect(picture, gradient);
        painter.setPen(QPen(QColor(20, 20, 20), 3));
        painter.drawRect(picture);
        QFont font("DejaVu Sans");
        font.setPixelSize(34);
        painter.setFont(font);
        painter.setPen(QColor(10, 10, 10));
        painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, "Quarterly sales report");
        painter.end();
        return image;
    }

    LinuxVisionAnalyzer analyzer;
};

TEST_F(LinuxVisionAnalyzerTest, FindsTheDrawnRectangle) {
    const auto observations = analyzer.detectRectangles(page(), RectangleDetectionOptions{});
    ASSERT_FALSE(observations.empty());
    EXPECT_LE(observations.size(), 12u);
    const bool found = std::any_of(observations.begin(), observations.end(), [&](const RectangleObservation& o) {
        return o.confidence >= 0.45 && o.confidence <= 1.0 && near(inPixels(o.box, kWidth, kHeight), picture, 6);
    });
    EXPECT_TRUE(found);
    for (const auto& observation : observations) EXPECT_GE(observation.confidence, 0.45);
}

TEST_F(LinuxVisionAnalyzerTest, LimitsApplyToRectangles) {
    RectangleDetectionOptions tooBig;
    tooBig.minimumSize = 0.6;  // the picture's shorter side is 0.52 of the image's
    EXPECT_TRUE(analyzer.detectRectangles(page(), tooBig).empty());
    RectangleDetectionOptions squarish;
    squarish.minimumAspectRatio = 0.8;  // the picture's sides are 260 : 360
    EXPECT_TRUE(analyzer.detectRectangles(page(), squarish).empty());

    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(analyzer.detectRectangles(blank, {}).empty());
    EXPECT_TRUE(analyzer.detectRectangles(QImage(), {}).empty());
}

TEST_F(LinuxVisionAnalyzerTest, FindsTheRenderedTextLine) {
    const auto lines = analyzer.recognizeTextLines(page(), TextRecognitionOptions{});
    ASSERT_FALSE(lines.empty());
    const QRectF line = inPixels(lines.front(), kWidth, kHeight);
    EXPECT_TRUE(QRectF(caption).intersects(line)) << line.x() << "," << line.y() << " " << line.width() << "x"
                                                  << line.height();
    EXPECT_GT(line.width(), 250);
    EXPECT_LT(line.height(), 60);
    // Nothing is read inside the gradient picture.
    for (const auto& box : lines) EXPECT_FALSE(QRectF(picture).contains(inPixels(box, kWidth, kHeight).center()));
}

TEST_F(LinuxVisionAnalyzerTest, TextBelowTheMinimumHeightIsIgnored) {
    TextRecognitionOptions tall;
    tall.minimumTextHeight = 0.2;  // 100 pixels
    EXPECT_TRUE(analyzer.recognizeTextLines(page(), tall).empty());
    EXPECT_TRUE(analyzer.recognizeTextLines(QImage(), {}).empty());
}

// The application loads the analyser from its library on the first request: it answers as the
// linked one does.
TEST_F(LinuxVisionAnalyzerTest, TheAnalyzerLoadedOnFirstUseAnswersAsTheLinkedOne) {
    const auto loaded = makeLazyVisionAnalyzer();
    ASSERT_TRUE(loaded);
    const auto rectangles = loaded->detectRectangles(page(), {});
    EXPECT_FALSE(rectangles.empty());
    EXPECT_EQ(rectangles, analyzer.detectRectangles(page(), {}));
    const auto lines = loaded->recognizeTextLines(page(), {});
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(lines, analyzer.recognizeTextLines(page(), {}));
}

}  // namespace
}  // namespace corvanta
