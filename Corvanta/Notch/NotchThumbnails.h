#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/PictureLoader.h"

namespace corvanta {

// The largest image file the island's history and gallery tabs decode.
inline constexpr std::uintmax_t kNotchThumbnailMaxFileBytes = 40 * 1024 * 1024;

// The picture scaled to fill a square of `side` pixels and cut to it (centred), its corners
// rounded by `radius` pixels, decoded at no more than it needs (a very long picture is first
// bounded to four squares' length); a null image when the bytes are no picture. Any thread.
QImage squareThumbnail(std::string_view bytes, int side, double radius = 0);

// What a picture loader needs to make the square thumbnail of an image file: its key (the file,
// its modification time and size, the side and the radius, so a replaced file is decoded anew)
// and the work, which reads and decodes the file on the worker. Nullopt when there is nothing to
// decode: the file is missing, no regular file or larger than the cap.
struct NotchThumbnailJob {
    std::string key;
    PictureLoader::Make make;
};
std::optional<NotchThumbnailJob> notchThumbnailJob(const std::filesystem::path& file, int side, double radius = 0);

}  // namespace corvanta
