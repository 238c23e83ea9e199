#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

namespace corvanta::testing {

// Sum of the channel differences of two colours (opacity ignored).
inline int colorDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// `color` drawn over black.
inline QColor overBlack(const QColor& color) {
    return QColor::fromRgbF(color.redF() * color.alphaF(), color.greenF() * color.alphaF(),
                            color.blueF() * color.alphaF());
}

// The pixels of `region` within `tolerance` of `color`.
inline int pixelsNear(const QImage& image, const QRect& region, const QColor& color, int tolerance) {
    int count = 0;
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (colorDistance(image.pixelColor(x, y), color) <= tolerance) ++count;
        }
    }
    return count;
}

}  // namespace corvanta::testing
