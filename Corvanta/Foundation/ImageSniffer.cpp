#include "Foundation/ImageSniffer.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace corvanta {

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix, std::size_t offset = 0) {
    return bytes.size() >= offset + prefix.size() && bytes.substr(offset, prefix.size()) == prefix;
}

std::uint32_t readUint32(std::string_view bytes, std::size_t offset, bool bigEndian) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t index = bigEndian ? offset + i : offset + 3 - i;
        value = (value << 8) | static_cast<std::uint8_t>(bytes[index]);
    }
    return value;
}

// "BM" alone is too weak a signature (plenty of text starts with it), so the size of the
// information header that follows the 14-byte file header must be one of the defined ones.
bool isBmp(std::string_view bytes) {
    constexpr std::array<std::uint32_t, 8> kInfoHeaderSizes = {12, 16, 40, 52, 56, 64, 108, 124};
    if (!startsWith(bytes, "BM") || bytes.size() < 18) return false;
    const std::uint32_t infoSize = readUint32(bytes, 14, false);
    return std::ranges::find(kInfoHeaderSizes, infoSize) != kInfoHeaderSizes.end();
}

enum class BrandKind { none, heic, heif, avif };

BrandKind brandKind(std::string_view brand) {
    for (std::string_view heic : {"heic", "heix", "hevc", "heim", "heis"}) {
        if (brand == heic) return BrandKind::heic;
    }
    if (brand == "avif" || brand == "avis") return BrandKind::avif;
    if (brand == "mif1" || brand == "msf1") return BrandKind::heif;
    return BrandKind::none;
}

// ISO base media file: box size, "ftyp", major brand, minor version, compatible brands.
std::optional<ImageFormat> sniffFtyp(std::string_view bytes) {
    if (!startsWith(bytes, "ftyp", 4) || bytes.size() < 12) return std::nullopt;
    const BrandKind major = brandKind(bytes.substr(8, 4));
    if (major == BrandKind::heic) return ImageFormat::heic;
    if (major == BrandKind::avif) return ImageFormat::avif;
    if (major != BrandKind::heif) return std::nullopt;

    const std::size_t boxEnd = std::min<std::size_t>(readUint32(bytes, 0, true), bytes.size());
    for (std::size_t offset = 16; offset + 4 <= boxEnd; offset += 4) {
        const BrandKind compatible = brandKind(bytes.substr(offset, 4));
        if (compatible == BrandKind::avif) return ImageFormat::avif;
        if (compatible == BrandKind::heic) return ImageFormat::heic;
    }
    return ImageFormat::heif;
}

std::optional<ImageFormat> sniffFormat(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"sv)) return ImageFormat::png;
    if (startsWith(bytes, "\xFF\xD8\xFF"sv)) return ImageFormat::jpeg;
    if (startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv)) return ImageFormat::gif;
    if (startsWith(bytes, "RIFF"sv) && startsWith(bytes, "WEBP"sv, 8)) return ImageFormat::webp;
    if (startsWith(bytes, "II*\0"sv) || startsWith(bytes, "MM\0*"sv)) return ImageFormat::tiff;
    if (isBmp(bytes)) return ImageFormat::bmp;
    return sniffFtyp(bytes);
}

}  // namespace

ImageType imageType(ImageFormat format) {
    switch (format) {
        case ImageFormat::png: return {format, "image/png", "png"};
        case ImageFormat::jpeg: return {format, "image/jpeg", "jpg"};
        case ImageFormat::gif: return {format, "image/gif", "gif"};
        case ImageFormat::webp: return {format, "image/webp", "webp"};
        case ImageFormat::bmp: return {format, "image/bmp", "bmp"};
        case ImageFormat::tiff: return {format, "image/tiff", "tiff"};
        case ImageFormat::heic: return {format, "image/heic", "heic"};
        case ImageFormat::heif: return {format, "image/heif", "heif"};
        case ImageFormat::avif: return {format, "image/avif", "avif"};
    }
    return {format, "application/octet-stream", "bin"};
}

std::optional<ImageType> sniffImageType(std::string_view bytes) {
    const std::optional<ImageFormat> format = sniffFormat(bytes);
    if (!format) return std::nullopt;
    return imageType(*format);
}

}  // namespace corvanta
