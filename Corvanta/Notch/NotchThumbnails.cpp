#include "Notch/NotchThumbnails.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "Foundation/AtomicFile.h"
#include "Foundation/ImageKit.h"

namespace corvanta {
namespace fs = std::filesystem;

QImage squareThumbnail(std::string_view bytes, int side, double radius) {
    side = std::max(side, 1);
    const std::optional<QSize> stored = imagePixelSize(bytes);
    if (!stored || stored->isEmpty()) return {};
    // To fill the square the shorter side needs `side` pixels; the longer one follows the aspect
    // (bounded, so a panorama is not decoded at full length only to be cropped away).
    const double aspect = static_cast<double>(std::max(stored->width(), stored->height())) /
                          std::min(stored->width(), stored->height());
    const int longer = static_cast<int>(std::ceil(side * std::min(aspect, 4.0)));
    Expected<QImage> decoded = decodeThumbnail(bytes, ImageBound::maxSide(longer));
    if (!decoded || decoded->isNull()) return {};
    return roundedFill(*decoded, QSize(side, side), radius);
}

std::optional<NotchThumbnailJob> notchThumbnailJob(const fs::path& file, int side, double radius) {
    std::error_code error;
    const fs::file_time_type modified = fs::last_write_time(file, error);
    const std::uintmax_t size = error ? 0 : fs::file_size(file, error);
    if (error || !fs::is_regular_file(file, error) || size > kNotchThumbnailMaxFileBytes) return std::nullopt;
    std::string key = "notch-thumbnail:" + file.string() + '|' +
                      std::to_string(modified.time_since_epoch().count()) + '|' + std::to_string(size) + '|' +
                      std::to_string(side) + '|' + std::to_string(radius);
    return NotchThumbnailJob{std::move(key), [file, side, radius] {
                                 Expected<std::string> bytes = readFile(file);
                                 if (!bytes || bytes->size() > kNotchThumbnailMaxFileBytes) return QImage();
                                 return squareThumbnail(*bytes, side, radius);
                             }};
}

}  // namespace corvanta
