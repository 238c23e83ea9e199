#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImageWriter>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/ImageKit.h"
#include "Foundation/ImageSniffer.h"

namespace corvanta {
namespace {

using namespace std::string_literals;

// 40 x 20: the left half red, the right half blue, so orientation changes are visible.
QImage twoColourImage(int width = 40, int height = 20) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    }
    return image;
}

// Noise compresses badly, so the JPEG quality visibly changes the size.
QImage noiseImage() {
    QImage image(64, 64, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, state >> 8);
        }
    }
    return image;
}

bool isReddish(QRgb pixel) { return qRed(pixel) > 200 && qBlue(pixel) < 60; }
bool isBluish(QRgb pixel) { return qBlue(pixel) > 200 && qRed(pixel) < 60; }

std::string png(const QImage& image) {
    auto bytes = encodePng(image);
    EXPECT_TRUE(bytes) << bytes.error().message;
    return bytes.valueOr("");
}

// The JPEG encoding of `image` with an EXIF block whose orientation tag (6) says "rotate 90 degrees
// clockwise to display", inserted right after the start-of-image marker.
std::string jpegTaggedRotate90(const QImage& image) {
    const std::string jpeg = encodeJpeg(image, 0.95).valueOr("");
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8"s);
    const std::string tiff = "MM\0*\0\0\0\x08"s       // big-endian TIFF header, first directory at 8
                             "\0\x01"s                  // one entry:
                             "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"s  // orientation, SHORT, 1 value: 6
                             "\0\0\0\0"s;              // no further directory
    const std::string payload = "Exif\0\0"s + tiff;
    const auto length = static_cast<std::uint16_t>(payload.size() + 2);
    const std::string app1 = "\xFF\xE1"s + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + payload;
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string bigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string pngChunk(std::string_view type, std::string_view data) {
    const std::string typed = std::string(type) + std::string(data);
    return bigEndian32(static_cast<std::uint32_t>(data.size())) + typed + bigEndian32(crc32(typed));
}

// A well-formed PNG header that declares width x height pixels (8-bit RGBA), followed by a token
// of image data: small on disk, enormous when decoded.
std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
    const std::string header = bigEndian32(width) + bigEndian32(height) + "\x08\x06\x00\x00\x00"s;
    return "\x89PNG\r\n\x1a\n"s + pngChunk("IHDR", header) + pngChunk("IDAT", "\x78\x9c\x03\x00\x00\x00\x00\x01"s) +
           pngChunk("IEND", "");
}

// ---- Decoding and encoding ----

TEST(ImageKit, PngRoundTripIsLossless) {
    const QImage original = twoColourImage();
    const auto decoded = decodeImage(png(original));
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->size(), original.size());
    EXPECT_EQ(decoded->convertToFormat(QImage::Format_RGB32), original);
}

TEST(ImageKit, JpegRoundTripKeepsSizeAndColours) {
    const auto jpeg = encodeJpeg(twoColourImage(), 0.9);
    ASSERT_TRUE(jpeg) << jpeg.error().message;
    const auto decoded = decodeImage(*jpeg);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(decoded->size(), QSize(40, 20));
    EXPECT_TRUE(isReddish(decoded->pixel(5, 10)));
    EXPECT_TRUE(isBluish(decoded->pixel(35, 10)));
}

TEST(ImageKit, JpegQualityRunsFromZeroToOne) {
    const auto low = encodeJpeg(noiseImage(), 0.1);
    const auto high = encodeJpeg(noiseImage(), 0.95);
    ASSERT_TRUE(low);
    ASSERT_TRUE(high);
    EXPECT_LT(low->size() * 2, high->size());
    EXPECT_TRUE(encodeJpeg(noiseImage(), 0.0));
    EXPECT_TRUE(encodeJpeg(noiseImage(), 1.0));
    for (double bad : {-0.01, 1.01, 72.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(encodeJpeg(noiseImage(), bad)) << bad;
    }
    EXPECT_FALSE(encodeJpeg(QImage(), 0.5));
    EXPECT_FALSE(encodePng(QImage()));
}

TEST(ImageKit, JpegFlattensTransparencyOntoWhite) {
    QImage transparent(8, 8, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const auto jpeg = encodeJpeg(transparent, 0.9);
    ASSERT_TRUE(jpeg);
    const auto decoded = decodeImage(*jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_GT(qGray(decoded->pixel(4, 4)), 245);
}

TEST(ImageKit, PixelSizeComesFromTheHeaderAlone) {
    EXPECT_EQ(imagePixelSize(png(twoColourImage())), QSize(40, 20));
    EXPECT_EQ(imagePixelSize(pngDeclaring(100000, 100000)), QSize(100000, 100000));
    // Stored size: the orientation tag is not applied.
    EXPECT_EQ(imagePixelSize(jpegTaggedRotate90(twoColourImage())), QSize(40, 20));
    EXPECT_EQ(imagePixelSize(""), std::nullopt);
    EXPECT_EQ(imagePixelSize("plain text, not an image"), std::nullopt);
}

TEST(ImageKit, BadInputFailsWithoutCrashing) {
    const std::string valid = png(twoColourImage());
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"text", "hello, world"},
        {"signature only", "\x89PNG\r\n\x1a\n"s},
        {"truncated PNG", valid.substr(0, valid.size() / 2)},
        {"truncated JPEG", encodeJpeg(twoColourImage(), 0.8).valueOr("").substr(0, 40)},
        {"zero-size PNG", pngDeclaring(0, 0)},
        {"header without pixels", pngDeclaring(16, 16)},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(decodeImage(bytes)) << name;
        EXPECT_FALSE(decodeThumbnail(bytes, ImageBound::maxSide(8))) << name;
    }
}

TEST(ImageKit, RefusesImagesLargerThanTheAllocationLimit) {
    EXPECT_EQ(imageAllocationLimitMB(), kDefaultImageAllocationLimitMB);
    const std::string huge = pngDeclaring(100000, 100000);  // 40 GB of pixels
    const auto decoded = decodeImage(huge);
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().message.find("too large"), std::string::npos) << decoded.error().message;
    EXPECT_FALSE(decodeThumbnail(huge, ImageBound::maxSide(64)));
    // Past what the PNG decoder itself accepts: refused all the same.
    EXPECT_FALSE(decodeImage(pngDeclaring(0x7FFFFFFF, 0x7FFFFFFF)));

    // A real 1000 x 1000 image needs about 4 MB: refused under a 1 MB limit, fine again after.
    const std::string large = png(twoColourImage(1000, 1000));
    setImageAllocationLimitMB(1);
    const auto refused = decodeImage(large);
    setImageAllocationLimitMB(kDefaultImageAllocationLimitMB);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(decodeImage(large));
}

// ---- Scaling ----

TEST(ImageKit, FittedSizeKeepsTheAspectRatioAndNeverEnlarges) {
    struct Case {
        QSize size;
        ImageBound bound;
        QSize expected;
    };
    const std::vector<Case> cases = {
        {{4032, 3024}, ImageBound::maxSide(1280), {1280, 960}},
        {{3024, 4032}, ImageBound::maxSide(1280), {960, 1280}},
        {{4032, 3024}, ImageBound::maxSide(720), {720, 540}},
        {{1000, 800}, ImageBound::maxSide(1280), {1000, 800}},
        {{1280, 1280}, ImageBound::maxSide(1280), {1280, 1280}},
        {{3000, 10}, ImageBound::maxSide(100), {100, 1}},
        {{10, 3000}, ImageBound::maxWidth(100), {10, 3000}},
        {{400, 3000}, ImageBound::maxWidth(100), {100, 750}},
        {{33, 10}, ImageBound::maxSide(0), {1, 1}},
        {{0, 0}, ImageBound::maxSide(10), {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fittedSize(c.size, c.bound), c.expected)
            << c.size.width() << "x" << c.size.height() << " bound " << c.bound.pixels;
    }
}

TEST(ImageKit, ThumbnailsFitTheBound) {
    const std::string bytes = png(twoColourImage(400, 200));
    struct Case {
        ImageBound bound;
        QSize expected;
    };
    for (const auto& c : std::vector<Case>{{ImageBound::maxSide(100), {100, 50}},
                                           {ImageBound::maxWidth(50), {50, 25}},
                                           {ImageBound::maxSide(1000), {400, 200}}}) {
        const auto thumbnail = decodeThumbnail(bytes, c.bound);
        ASSERT_TRUE(thumbnail) << thumbnail.error().message;
        EXPECT_EQ(thumbnail->size(), c.expected);
        EXPECT_TRUE(isReddish(thumbnail->pixel(2, thumbnail->height() / 2)));
        EXPECT_TRUE(isBluish(thumbnail->pixel(thumbnail->width() - 3, thumbnail->height() / 2)));
    }
    EXPECT_EQ(scaledToFit(twoColourImage(400, 200), ImageBound::maxSide(100)).size(), QSize(100, 50));
}

// GIF's reader does not scale while decoding; this one's screen is 1 x 11009 pixels, its one frame
// a single pixel, and the thumbnail still fits the bound.
TEST(ImageKit, ThumbnailsOfFormatsThatDoNotScaleWhileDecodingFitTheBound) {
    const std::string tallGif =
        "GIF89a\x01\x00\x01\x2b\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
        "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b"s;
    const auto thumbnail = decodeThumbnail(tallGif, ImageBound::maxSide(64));
    ASSERT_TRUE(thumbnail) << thumbnail.error().message;
    EXPECT_LE(thumbnail->width(), 64);
    EXPECT_LE(thumbnail->height(), 64);
}

// Stored 40 x 20 (red left, blue right) and tagged "rotate 90 clockwise": upright it is 20 x 40 with
// red on top.
TEST(ImageKit, OrientationTagIsAppliedWhenDecodingAndThumbnailing) {
    const std::string bytes = jpegTaggedRotate90(twoColourImage());
    const auto upright = decodeImage(bytes);
    ASSERT_TRUE(upright) << upright.error().message;
    EXPECT_EQ(upright->size(), QSize(20, 40));
    EXPECT_TRUE(isReddish(upright->pixel(10, 5)));
    EXPECT_TRUE(isBluish(upright->pixel(10, 35)));

    // The width bound applies to the upright width (20), not the stored one (40).
    struct Case {
        ImageBound bound;
        QSize expected;
    };
    for (const auto& c : std::vector<Case>{{ImageBound::maxSide(16), {8, 16}}, {ImageBound::maxWidth(10), {10, 20}}}) {
        const auto thumbnail = decodeThumbnail(bytes, c.bound);
        ASSERT_TRUE(thumbnail) << thumbnail.error().message;
        EXPECT_EQ(thumbnail->size(), c.expected);
        EXPECT_TRUE(isReddish(thumbnail->pixel(thumbnail->width() / 2, 1)));
        EXPECT_TRUE(isBluish(thumbnail->pixel(thumbnail->width() / 2, thumbnail->height() - 2)));
    }
}

// ---- Sniffing ----

std::string ftyp(std::string_view major, std::vector<std::string_view> compatible = {}) {
    std::string brands = std::string(major) + "\0\0\0\0"s;
    for (auto brand : compatible) brands += brand;
    return bigEndian32(static_cast<std::uint32_t>(8 + brands.size())) + "ftyp" + brands + "\0\0\0\x08meta"s;
}

TEST(ImageSniffer, RecognisesEachFormatByItsSignature) {
    const std::string bmpHeader = "BM"s + std::string(12, '\0') + "\x28\0\0\0"s + std::string(36, '\0');
    const std::vector<std::tuple<const char*, std::string, std::optional<ImageFormat>>> cases = {
        {"PNG", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, ImageFormat::png},
        {"JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, ImageFormat::jpeg},
        {"GIF87a", "GIF87a\x01\0\x01\0"s, ImageFormat::gif},
        {"GIF89a", "GIF89a"s, ImageFormat::gif},
        {"WebP", "RIFF\x24\0\0\0WEBPVP8 "s, ImageFormat::webp},
        {"BMP", bmpHeader, ImageFormat::bmp},
        {"TIFF little-endian", "II*\0\x08\0\0\0"s, ImageFormat::tiff},
        {"TIFF big-endian", "MM\0*\0\0\0\x08"s, ImageFormat::tiff},
        {"HEIC", ftyp("heic", {"mif1", "heic"}), ImageFormat::heic},
        {"HEIX", ftyp("heix"), ImageFormat::heic},
        {"HEVC sequence", ftyp("hevc"), ImageFormat::heic},
        {"HEIM", ftyp("heim"), ImageFormat::heic},
        {"HEIS", ftyp("heis"), ImageFormat::heic},
        {"MIF1 alone", ftyp("mif1", {"mif1"}), ImageFormat::heif},
        {"MSF1", ftyp("msf1"), ImageFormat::heif},
        {"MIF1 compatible with HEIC", ftyp("mif1", {"mif1", "heic"}), ImageFormat::heic},
        {"MIF1 compatible with AVIF", ftyp("mif1", {"miaf", "avif"}), ImageFormat::avif},
        {"AVIF", ftyp("avif", {"mif1", "miaf"}), ImageFormat::avif},
        {"AVIF sequence", ftyp("avis"), ImageFormat::avif},
        {"MP4 video", ftyp("isom", {"isom", "avc1"}), std::nullopt},
        {"RIFF audio", "RIFF\x24\0\0\0WAVEfmt "s, std::nullopt},
        {"text starting with BM", "BMW is a car maker, founded 1916."s, std::nullopt},
        {"too short for JPEG", "\xFF\xD8"s, std::nullopt},
        {"PDF", "%PDF-1.7\n"s, std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& [name, bytes, format] : cases) {
        const auto sniffed = sniffImageType(bytes);
        EXPECT_EQ(sniffed ? std::optional(sniffed->format) : std::nullopt, format) << name;
    }
}

TEST(ImageSniffer, NamesMimeTypesAndExtensions) {
    const std::vector<std::tuple<ImageFormat, std::string_view, std::string_view>> cases = {
        {ImageFormat::png, "image/png", "png"},    {ImageFormat::jpeg, "image/jpeg", "jpg"},
        {ImageFormat::gif, "image/gif", "gif"},    {ImageFormat::webp, "image/webp", "webp"},
        {ImageFormat::bmp, "image/bmp", "bmp"},    {ImageFormat::tiff, "image/tiff", "tiff"},
        {ImageFormat::heic, "image/heic", "heic"}, {ImageFormat::heif, "image/heif", "heif"},
        {ImageFormat::avif, "image/avif", "avif"},
    };
    for (const auto& [format, mime, extension] : cases) {
        EXPECT_EQ(imageType(format).mimeType, mime);
        EXPECT_EQ(imageType(format).fileExtension, extension);
    }
    // What the encoders produce is recognised.
    EXPECT_EQ(sniffImageType(png(twoColourImage())), imageType(ImageFormat::png));
    EXPECT_EQ(sniffImageType(encodeJpeg(twoColourImage(), 0.7).valueOr("")), imageType(ImageFormat::jpeg));
}

}  // namespace
}  // namespace corvanta
