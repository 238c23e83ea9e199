#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

#include "Kit/DashboardTheme.h"
#include "Localization/UIText.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::testing {

// Offscreen widgets in English, starting from the mist look; the look is put back afterwards.
class SurfaceViewTest : public ::testing::Test {
protected:
    SurfaceViewTest() {
        ensureWidgetApplication();
        uitext::setCurrentLanguage(AppLanguage::en);
        setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist));
    }
    ~SurfaceViewTest() override { setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist)); }

    static void useLook(DashboardThemeStyle style) { setCurrentPalette(DashboardThemePalette::palette(style)); }
};

inline bool closeTo(const QColor& a, const QColor& b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How far two colours are apart, the largest channel difference.
inline int distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
                     std::abs(a.alpha() - b.alpha())});
}

// Whether some pixel within `area` is within `tolerance` of `color` (for thin glyphs).
inline bool showsColour(const QImage& image, const QRect& area, const QColor& color, int tolerance = 30) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.rect().contains(x, y) && closeTo(image.pixelColor(x, y), color, tolerance)) return true;
        }
    }
    return false;
}

// The bounding box of the pixels that differ between two images of one size.
inline QRect differingArea(const QImage& a, const QImage& b, int tolerance = 0) {
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (distance(a.pixelColor(x, y), b.pixelColor(x, y)) > tolerance) area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

}  // namespace corvanta::testing
