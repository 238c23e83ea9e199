#include "AI/ImageEditSource.h"

#include "Foundation/ImageKit.h"
#include "Platform/Fake/FakeVisionAnalyzer.h"
#include "RegionTestImages.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

using testing::boxOf;
using testing::noiseImage;

constexpr double kTolerance = 1e-6;

std::string png(const QImage& image) { return encodePng(image).value(); }

TEST(ImageRegionPrompt, LanguageFollowsTheRequestScript) {
    const std::string english = imageRegionSystemPrompt("remove the background");
    const std::string opening =
        "You are a vision assistant. Identify the primary image in the screenshot that should be edited based on the "
        "user's request.\n";
    EXPECT_EQ(english.rfind(opening + "Use the provided screenshot as the input. If this is an app UI", 0), 0u);
    EXPECT_NE(english.find("return null.\n\nReturn JSON only in this format:\n"
                           R"({"x":0.0,"y":0.0,"width":0.0,"height":0.0,"confidence":0.0})"
                           "\n\nRules:\n- Coordinates must be normalized between 0 and 1.\n"),
              std::string::npos);
    const std::string ending = "choose the image that matches that position.\n- If no editable image is found, return null.";
    EXPECT_EQ(english.substr(english.size() - ending.size()), ending);

    const std::string chinese = imageRegionSystemPrompt("把这张图的背景去掉");
    EXPECT_EQ(chinese.rfind(opening + "使用提供的截图作为输入。", 0), 0u);
    EXPECT_NE(chinese.find("若没有明确可编辑的图片区域，请返回 null。\n\nReturn JSON only"), std::string::npos);
    // A tie between scripts, or neither, keeps the English instructions.
    EXPECT_EQ(imageRegionSystemPrompt("ab 背景"), english);
    EXPECT_EQ(imageRegionSystemPrompt("123"), english);
    EXPECT_EQ(imageRegionUserPrompt("make it brighter"), "User request: make it brighter");
}

TEST(ImageRegionReply, ParsingScalingAndClamping) {
    struct Case {
        const char* reply;
        QSizeF size;
        std::optional<QRectF> rect;
        std::optional<double> confidence;
    };
    const QSizeF screen(1000, 800);
    const Case cases[] = {
        {"null", screen, std::nullopt, std::nullopt},
        {"  NuLL \n", screen, std::nullopt, std::nullopt},
        {R"({"bbox": {"x": 0.1, "y": 0.2, "w": 0.5, "h": 0.4}})", screen, QRectF(100, 160, 500, 320), std::nullopt},
        // Percentages, pixels, and the fraction limit of 1.5.
        {R"({"x":25,"y":10,"width":50,"height":50,"confidence":0.7})", screen, QRectF(250, 80, 500, 400), 0.7},
        {R"({"x":150,"y":120,"width":300,"height":200})", screen, QRectF(150, 120, 300, 200), std::nullopt},
        {R"({"x":1.5,"y":1.6,"width":0.2,"height":0.2})", screen, QRectF(999, 12.8, 24, 160), std::nullopt},
        // Edges only: the size comes from them.
        {R"({"left":0.1,"top":0.1,"right":0.6,"bottom":0.5})", screen, QRectF(100, 80, 500, 320), std::nullopt},
        {R"({"x":0.1,"y":0.1,"right":0.05,"height":0.2})", screen, std::nullopt, std::nullopt},
        // Numbers in strings; the confidence is read from the box that was chosen.
        {R"({"box":{"x":"0.1","y":"2e-1","width":"0.5","height":"0.25","prob":"0.4"},"score":0.9})", screen,
         QRectF(100, 160, 500, 200), 0.4},
        {R"({"box":{"x":0.1,"y":0.2,"width":0.5,"height":0.25},"score":0.9})", screen, QRectF(100, 160, 500, 200),
         std::nullopt},
        {R"({"bbox":[1,2],"x":0.1,"y":0.2,"w":0.5,"h":0.4,"score":0.3})", screen, QRectF(100, 160, 500, 320), 0.3},
        // Fenced JSON and prose around it.
        {"```json\n{\"x\":0.1,\"y\":0.1,\"width\":0.2,\"height\":0.2}\n```", screen, QRectF(100, 80, 200, 160),
         std::nullopt},
        {"Here it is: ```{\"x\":0.1,\"y\":0.1,\"width\":0.2,\"height\":0.2}``` done", screen,
         QRectF(100, 80, 200, 160), std::nullopt},
        // Minimum side: 24 pixels, or the image's side when smaller; it may reach beyond the edge.
        {R"({"x":0.5,"y":0.5,"width":0.001,"height":0.5})", QSizeF(2000, 1000), QRectF(1000, 500, 24, 500),
         std::nullopt},
        {R"({"x":0.1,"y":0.1,"width":0.001,"height":0.001})", QSizeF(10, 10), QRectF(1, 1, 10, 10), std::nullopt},
        {R"({"x":0.99,"y":0.99,"width":0.5,"height":0.5})", screen, QRectF(990, 792, 24, 24), std::nullopt},
        {R"({"x":-0.2,"y":0.1,"width":0.5,"height":0.5})", screen, QRectF(0, 80, 500, 400), std::nullopt},
        // No region.
        {"} nothing here {", screen, std::nullopt, std::nullopt},
        {"[0.1, 0.2, 0.3, 0.4]", screen, std::nullopt, std::nullopt},
        {"no json", screen, std::nullopt, std::nullopt},
        {R"({"x":0.1,"y":0.1,"width":0.2})", screen, std::nullopt, std::nullopt},
        {R"({"x":0.1,"y":0.1,"width":0,"height":0.2})", screen, std::nullopt, std::nullopt},
        {R"({"x":0.1,"y":0.1,"width":" 0.2","height":0.2})", screen, std::nullopt, std::nullopt},
        {R"({"x":true,"y":0.1,"width":0.2,"height":0.2})", screen, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto region = parseImageRegionReply(c.reply, c.size);
        ASSERT_EQ(region.has_value(), c.rect.has_value());
        if (!region) continue;
        EXPECT_NEAR(region->rect.x(), c.rect->x(), kTolerance);
        EXPECT_NEAR(region->rect.y(), c.rect->y(), kTolerance);
        EXPECT_NEAR(region->rect.width(), c.rect->width(), kTolerance);
        EXPECT_NEAR(region->rect.height(), c.rect->height(), kTolerance);
        EXPECT_EQ(region->confidence, c.confidence);
    }
}

TEST(ImageRegionReply, FirstNumberTakesTheFirstUsableKey) {
    const Json object = Json::parse(R"({"a":"x","b":"1.5e2","c":3,"d":"+2","e":"nan?"})");
    EXPECT_EQ(firstNumber({"missing", "a", "b", "c"}, object), 150);
    EXPECT_EQ(firstNumber({"c", "b"}, object), 3);
    EXPECT_EQ(firstNumber({"d"}, object), 2);
    EXPECT_FALSE(firstNumber({"a", "e"}, object));
    EXPECT_EQ(regionReplyJSONObject("[{\"a\":1}]"), Json::parse(R"({"a":1})"));
    EXPECT_FALSE(regionReplyJSONObject(R"({"a":1} and {"b":2})"));
    EXPECT_EQ(regionReplyJSONObject("```json {\"a\":1} ```"), Json::parse(R"({"a":1})"));
}

TEST(ImageRegionWhole, SharesAtTheThresholdCountAsWhole) {
    const QSizeF size(1000, 1000);
    EXPECT_TRUE(coversWholeImage(QRectF(0, 0, 980, 980), size));
    EXPECT_TRUE(coversWholeImage(QRectF(0, 0, 1000, 1000), size));
    EXPECT_FALSE(coversWholeImage(QRectF(0, 0, 979, 1000), size));
    EXPECT_FALSE(coversWholeImage(QRectF(0, 0, 1000, 979), size));
}

TEST(ImageCrop, ClampsWidensToWholePixelsAndEncodesPng) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 5; y < 16; ++y) {
        for (int x = 10; x < 21; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    }
    const std::string data = png(image);

    struct Case {
        QRectF rect;
        QSize size;
    };
    const Case cases[] = {
        {QRectF(10.5, 5.2, 10, 10), QSize(11, 11)},
        {QRectF(35, 25, 100, 100), QSize(5, 5)},
        {QRectF(-10, -10, 5, 5), QSize(5, 5)},
        {QRectF(50, 50, 10, 10), QSize(1, 1)},
        {QRectF(0, 0, 0.2, 0.2), QSize(1, 1)},
    };
    for (const Case& c : cases) {
        const auto crop = cropImageData(data, c.rect);
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->rfind("\x89PNG", 0), 0u);
        const auto decoded = decodeImage(*crop);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->size(), c.size) << c.rect.x() << "," << c.rect.y();
    }
    const QImage cut = decodeImage(*cropImageData(data, QRectF(10.5, 5.2, 10, 10))).value();
    EXPECT_EQ(cut.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(cut.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_FALSE(cropImageData("not an image", QRectF(0, 0, 5, 5)));
}

class EditSourceTest : public ::testing::Test {
protected:
    Expected<std::string> choose(const std::optional<LocatedImageRegion>& located, bool userProvided) {
        const ImageRegionAnalysis analysis(screen, vision);
        return chooseEditSource(data, analysis, located, userProvided);
    }

    static QSize sizeOf(const Expected<std::string>& result) {
        return result ? decodeImage(*result).value().size() : QSize();
    }

    // Powers of two keep the normalised boxes exact.
    const QSizeF size{512, 256};
    const QImage screen = noiseImage(512, 256);
    const std::string data = png(screen);
    FakeVisionAnalyzer vision;
};

TEST_F(EditSourceTest, CropsTheLocatedRegionBelowItsCaption) {
    const LocatedImageRegion located{QRectF(128, 64, 256, 128), 0.9};
    const auto crop = choose(located, false);
    EXPECT_EQ(sizeOf(crop), QSize(256, 128));
    EXPECT_EQ(decodeImage(*crop).value().pixel(5, 7), screen.pixel(133, 71));

    // A caption line across the top of the region: the crop starts 2 pixels below it.
    vision.setTextLines({boxOf(QRectF(128, 64, 256, 16), size)});
    const auto trimmed = choose(located, false);
    EXPECT_EQ(sizeOf(trimmed), QSize(256, 110));
    EXPECT_EQ(decodeImage(*trimmed).value().pixel(0, 0), screen.pixel(128, 82));
}

TEST_F(EditSourceTest, NoRegionFailsForScreenshotsOnly) {
    const auto failed = choose(std::nullopt, false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Image edit requires a cropped image region. No cropped image region detected.");
    EXPECT_EQ(choose(std::nullopt, true).value(), data);

    // The on-device detection alone may still find the picture.
    vision.setRectangles({{boxOf(QRectF(64, 64, 256, 128), size), 0.9}});
    EXPECT_EQ(sizeOf(choose(std::nullopt, false)), QSize(256, 128));
}

TEST_F(EditSourceTest, WholeImageRegion) {
    const LocatedImageRegion nearlyAll{QRectF(2, 2, 508, 252), 0.9};  // 99 % and 98 % of the sides
    // A screenshot that is essentially a picture may be cropped near-full.
    EXPECT_EQ(sizeOf(choose(nearlyAll, false)), QSize(508, 252));
    EXPECT_EQ(choose(nearlyAll, true).value(), data);

    // Text along its border makes it a window, not a picture.
    vision.setTextLines({boxOf(QRectF(2, 246, 508, 8), size)});
    const auto refused = choose(nearlyAll, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Image edit requires a cropped image region. Detected region is too large to be a crop.");
    EXPECT_EQ(choose(nearlyAll, true).value(), data);
}

}  // namespace
}  // namespace corvanta
