#pragma once

#include "Platform/VisionAnalyzer.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <cstdint>

// Bitmaps and observation boxes for the image-region tests.
namespace corvanta::testing {

// Grey levels that change from pixel to pixel, like a photo's texture (a fixed integer hash of
// the position, so every run sees the same image).
inline QImage noiseImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t hash = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
            hash = (hash ^ (hash >> 15)) * 0x2C1B3C6Du;
            hash = (hash ^ (hash >> 12)) * 0x297A2D39u;
            const int level = static_cast<int>((hash ^ (hash >> 15)) & 0xFF);
            image.setPixel(x, y, qRgb(level, level, level));
        }
    }
    return image;
}

// The normalised box (origin bottom-left) of a pixel rectangle in an image of `size`.
inline NormalizedBox boxOf(const QRectF& rect, QSizeF size) {
    return NormalizedBox{rect.x() / size.width(), 1.0 - rect.bottom() / size.height(), rect.width() / size.width(),
                         rect.height() / size.height()};
}

}  // namespace corvanta::testing
