#include "Providers/ImageCompressor.h"

#include "Foundation/ImageKit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvanta {

std::string compressImageData(std::string_view imageData, std::size_t maxBytes, double maxPixelSize,
                              double quality) {
    if (imageData.empty()) return std::string();
    return downscaleImageDataToJPEG(imageData, maxBytes, maxPixelSize, quality);
}

std::string downscaleImageDataToJPEG(std::string_view imageData, std::size_t maxBytes, double maxPixelSize,
                                     double quality) {
    const auto unchanged = [imageData] { return std::string(imageData); };
    if (!std::isfinite(maxPixelSize) || maxPixelSize < 1) return unchanged();

    const std::optional<QSize> size = imagePixelSize(imageData);
    if (!size) return unchanged();
    const int longerSide = std::max(size->width(), size->height());
    if (longerSide <= 0) return unchanged();
    if (longerSide <= maxPixelSize && imageData.size() <= maxBytes) return unchanged();

    const double bounded = std::min(static_cast<double>(longerSide), maxPixelSize);
    const int target = static_cast<int>(std::min(bounded, static_cast<double>(std::numeric_limits<int>::max())));
    const Expected<QImage> thumbnail = decodeThumbnail(imageData, ImageBound::maxSide(target));
    if (!thumbnail) return unchanged();
    const Expected<std::string> jpeg = encodeJpeg(*thumbnail, quality);
    return jpeg ? *jpeg : unchanged();
}

}  // namespace corvanta
