#include "Foundation/ImageKit.h"
#include "Foundation/ImageSniffer.h"
#include "Providers/ImageCompressor.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <random>

namespace corvanta {
namespace {

// A picture whose left half is red and right half blue, with noise so that it compresses badly.
QImage testPicture(int width, int height, bool noisy) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = noisy ? static_cast<int>(random() % 64) : 0;
            line[x] = x < width / 2 ? qRgb(200 + noise / 2, noise, noise) : qRgb(noise, noise, 200 + noise / 2);
        }
    }
    return image;
}

// A JPEG with an EXIF orientation tag (6: the stored picture must be turned 90° clockwise).
std::string withOrientation(const std::string& jpeg, std::uint8_t orientation) {
    const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +  // one entry
                             std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + std::string(1, char(orientation)) +
                             std::string("\0\0", 2) + std::string("\0\0\0\0", 4);
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = payload.size() + 2;
    const std::string segment = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

QSize sizeOf(const std::string& bytes) { return decodeImage(bytes).value().size(); }

TEST(ImageCompressorTest, InputsThatStayUnchanged) {
    EXPECT_EQ(compressImageData("", 1'000'000, 1280, 0.72), "");
    EXPECT_EQ(compressImageData("plain text, not an image", 10, 1280, 0.72), "plain text, not an image");

    const std::string png = encodePng(testPicture(1000, 800, false)).value();
    ASSERT_LT(png.size(), 600'000u);
    EXPECT_EQ(compressImageData(png, 600'000, 1280, 0.72), png);  // small enough: never re-encoded

    const std::string truncated = png.substr(0, 30);  // a header without pixels
    EXPECT_EQ(compressImageData(truncated, 10, 1280, 0.72), truncated);
}

TEST(ImageCompressorTest, OverTheByteLimitIsReencodedAtItsOwnSize) {
    const std::string png = encodePng(testPicture(1000, 800, true)).value();
    const std::string result = compressImageData(png, png.size() - 1, 1280, 0.72);
    ASSERT_NE(result, png);
    EXPECT_EQ(sniffImageType(result)->format, ImageFormat::jpeg);
    EXPECT_EQ(sizeOf(result), QSize(1000, 800));
}

TEST(ImageCompressorTest, OverThePixelLimitIsScaledDownWhateverItsByteCount) {
    const std::string jpeg = encodeJpeg(testPicture(4032, 3024, false), 0.9).value();
    const std::string result = compressImageData(jpeg, 100'000'000, 1280, 0.72);
    EXPECT_EQ(sizeOf(result), QSize(1280, 960));
    EXPECT_EQ(sizeOf(compressImageData(jpeg, 100'000'000, 720, 0.7)), QSize(720, 540));
}

TEST(ImageCompressorTest, OrientationIsAppliedWhenScaling) {
    // Stored landscape (red left, blue right) with "turn clockwise": upright it is portrait,
    // red on top.
    const std::string jpeg = withOrientation(encodeJpeg(testPicture(2000, 1000, false), 0.9).value(), 6);
    const std::string result = compressImageData(jpeg, 100'000'000, 1280, 0.72);
    const QImage upright = decodeImage(result).value();
    EXPECT_EQ(upright.size(), QSize(640, 1280));
    EXPECT_GT(qRed(upright.pixel(320, 100)), 150);
    EXPECT_GT(qBlue(upright.pixel(320, 1180)), 150);
}

TEST(ImageCompressorTest, QualityDecidesTheEncoding) {
    const std::string png = encodePng(testPicture(1600, 1200, true)).value();
    const std::string low = compressImageData(png, 1, 1280, 0.2);
    const std::string high = compressImageData(png, 1, 1280, 0.95);
    EXPECT_LT(low.size(), high.size());
    EXPECT_EQ(sizeOf(low), QSize(1280, 960));
    EXPECT_EQ(compressImageData(png, 1, 1280, 1.5), png);  // an unusable quality leaves the input as it is
}

}  // namespace
}  // namespace corvanta
