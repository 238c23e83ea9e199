#pragma once

// Small real images (1 x 1 pixel) for the image tools; a tail appended after the image's end
// makes two images tell apart while staying decodable.

#include "Foundation/ImageKit.h"

#include <QImage>

#include <string>

namespace corvanta::cowork::testing {

inline QImage onePixel() {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

inline std::string pngBytes(const std::string& tail = "") { return encodePng(onePixel()).value() + tail; }
inline std::string jpegBytes(const std::string& tail = "") { return encodeJpeg(onePixel(), 0.8).value() + tail; }
inline std::string gifBytes(const std::string& tail = "") { return "GIF89a" + tail; }

}  // namespace corvanta::cowork::testing
