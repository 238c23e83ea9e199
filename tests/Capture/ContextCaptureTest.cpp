// Context capture (application, window, selection, screenshot by mode with scaling) and the
// interactive screenshot.
#include <gtest/gtest.h>

#include "CaptureFixture.h"
#include "Capture/ContextCapturer.h"
#include "Foundation/ImageKit.h"
#include "Foundation/ImageSniffer.h"

namespace corvanta::testing {
namespace {

class ContextCaptureTest : public CaptureFixture {
protected:
    void SetUp() override {
        frontmost->setApplication(ApplicationInfo{"org.gnome.TextEditor", "Text Editor", 4242});
        frontmost->setWindowTitle("notes.txt - Text Editor");
    }

    CapturedContext capture(std::string input, bool screenshot, std::optional<std::string> selection = std::nullopt) {
        return run(capturer.captureContext(std::move(input), screenshot, std::move(selection))).take();
    }

    static QSize decodedSize(const std::string& bytes) {
        auto image = decodeImage(bytes);
        return image ? image->size() : QSize();
    }

    // An image with enough detail that JPEG quality shows in the file size.
    static QImage detailedImage(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x ^ y) % 256));
        }
        return image;
    }

    ContextCapturer capturer{accessibility, keys, pasteboard, frontmost, screens};
};

TEST_F(ContextCaptureTest, ReportsApplicationWindowAndTheSelectionReadWithTheWindowSearch) {
    accessibility->setFocusedElement(FakeAccessibleElement::textField("caret only", AccessibleTextRange{4, 0}));
    auto window = std::make_shared<FakeAccessibleElement>();
    window->addChild(FakeAccessibleElement::textField("quoted paragraph", AccessibleTextRange{0, 6}));
    accessibility->setFocusedWindow(window);

    const CapturedContext expected{"translate this", "org.gnome.TextEditor", "Text Editor", "notes.txt - Text Editor",
                                   std::nullopt, "quoted", false};
    EXPECT_EQ(capture("translate this", false), expected);
    EXPECT_EQ(screens->windowCaptures() + screens->displayCaptures(), 0);
}

TEST_F(ContextCaptureTest, AGivenSelectionIsUsedWithoutReadingTheField) {
    auto field = FakeAccessibleElement::textField("selected words", AccessibleTextRange{0, 8});
    accessibility->setFocusedElement(field);

    EXPECT_EQ(capture("", false, std::string("given")).selection, "given");
    EXPECT_EQ(field->textReads(), 0);
}

TEST_F(ContextCaptureTest, MissingPartsStayAbsent) {
    frontmost->setApplication(ApplicationInfo{"", "", std::nullopt});
    frontmost->setWindowTitle(std::string());
    accessibility->setTrusted(false);
    EXPECT_EQ(capture("hi", true), (CapturedContext{"hi", std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt, std::nullopt, false}));

    frontmost->setApplication(std::nullopt);
    frontmost->setWindowTitle(std::nullopt);
    CapturedContext onlyInput;
    onlyInput.inputBuffer = "hi";
    EXPECT_EQ(capture("hi", false), onlyInput);
}

// The screenshot follows the mode, is JPEG, and is scaled down (never up) to the maximum width.
TEST_F(ContextCaptureTest, ScreenshotFollowsTheModeAndTheMaximumWidth) {
    struct Case {
        ScreenshotMode mode;
        bool include;
        std::optional<QSize> size;
        int windowCaptures;
        int displayCaptures;
    };
    const std::vector<Case> cases = {
        {ScreenshotMode::focusedWindow, true, QSize(1200, 600), 1, 0},
        {ScreenshotMode::fullScreen, true, QSize(1000, 500), 0, 1},
        {ScreenshotMode::none, true, std::nullopt, 0, 0},
        {ScreenshotMode::focusedWindow, false, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + (c.include ? 1 : 0));
        auto fresh = std::make_shared<FakeScreenCapture>();
        fresh->setWindowImage(FakeScreenCapture::testImage(3000, 1500));
        fresh->setDisplayImage(FakeScreenCapture::testImage(1000, 500));
        ContextCapturer local(accessibility, keys, pasteboard, frontmost, fresh);
        local.setScreenshotSettings({c.mode, 0.7, 1200});

        const auto data = run(local.captureContext("x", c.include, std::string())).take().screenshotData;

        ASSERT_EQ(data.has_value(), c.size.has_value());
        if (data) {
            EXPECT_EQ(sniffImageType(*data)->format, ImageFormat::jpeg);
            EXPECT_EQ(decodedSize(*data), *c.size);
        }
        EXPECT_EQ(fresh->windowCaptures(), c.windowCaptures);
        EXPECT_EQ(fresh->displayCaptures(), c.displayCaptures);
    }
}

TEST_F(ContextCaptureTest, ScreenshotQualityIsTheJpegQuality) {
    screens->setWindowImage(detailedImage(640, 400));
    auto sizeAt = [&](double quality) {
        capturer.setScreenshotSettings({ScreenshotMode::focusedWindow, quality, 1920});
        return run(capturer.captureScreenshot()).take().value_or("").size();
    };
    const auto low = sizeAt(0.2);
    const auto high = sizeAt(0.95);
    EXPECT_GT(low, 0u);
    EXPECT_LT(low * 2, high);
}

TEST_F(ContextCaptureTest, DefaultScreenshotSettings) {
    const auto& settings = capturer.screenshotSettings();
    EXPECT_EQ(settings.mode, ScreenshotMode::focusedWindow);
    EXPECT_DOUBLE_EQ(settings.quality, 0.7);
    EXPECT_DOUBLE_EQ(settings.maxWidth, 1920);
    EXPECT_EQ(screenshotModeFromSetting("fullScreen"), ScreenshotMode::fullScreen);
    EXPECT_EQ(screenshotModeFromSetting("none"), ScreenshotMode::none);
    EXPECT_EQ(screenshotModeFromSetting("FullScreen"), ScreenshotMode::focusedWindow);
}

TEST_F(ContextCaptureTest, InteractiveScreenshotIsPngOfTheDraggedRegion) {
    screens->setRegionImage(FakeScreenCapture::testImage(300, 200));
    const auto png = run(capturer.captureInteractiveScreenshot()).take();
    ASSERT_TRUE(png);
    EXPECT_EQ(sniffImageType(*png)->format, ImageFormat::png);
    EXPECT_EQ(decodedSize(*png), QSize(300, 200));

    screens->setRegionImage(std::nullopt);  // the user pressed Escape
    EXPECT_EQ(run(capturer.captureInteractiveScreenshot()).take(), std::nullopt);

    screens->setRegionFailure("No region picker is installed");
    auto failed = run(capturer.captureInteractiveScreenshot());
    ASSERT_FALSE(failed.succeeded());
    try {
        std::rethrow_exception(failed.error());
    } catch (const ScreenCaptureError& error) {
        EXPECT_STREQ(error.what(), "No region picker is installed");
    }
}

}  // namespace
}  // namespace corvanta::testing
