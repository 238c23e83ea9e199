#pragma once

#include <optional>
#include <string_view>

// Recognises image formats by their leading bytes, without decoding anything.
namespace corvanta {

enum class ImageFormat { png, jpeg, gif, webp, bmp, tiff, heic, heif, avif };

struct ImageType {
    ImageFormat format;
    std::string_view mimeType;       // e.g. "image/png"
    std::string_view fileExtension;  // preferred, without the dot: "png", "jpg", "gif", "webp", "bmp",
                                     // "tiff", "heic", "heif", "avif"

    bool operator==(const ImageType&) const = default;
};

// The type's MIME type and extension.
ImageType imageType(ImageFormat format);

// The format of the image whose bytes start with `bytes`; nullopt when no known signature matches.
// HEIC, HEIF and AVIF are told apart by the brands of their ISO media file "ftyp" box: a specific
// brand (heic, heix, hevc, heim, heis; avif, avis) decides; the generic mif1 and msf1 make the file
// HEIF unless a compatible brand names HEIC or AVIF.
std::optional<ImageType> sniffImageType(std::string_view bytes);

}  // namespace corvanta
