#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdlib>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/KitAccessibility.h"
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

// Focuses `widget` as Tab does and checks its own painting for the kit's focus ring along the top
// edge of `outline` (in the widget's coordinates): a band in the look's text tone on the edge, one
// of the opposite tone inside it, where the widget looked otherwise before.
inline ::testing::AssertionResult showsFocusRingFromTab(QWidget& widget, const QRect& outline) {
    const QImage plain = widget.grab().toImage();
    widget.setFocus(Qt::TabFocusReason);
    if (!hasKeyboardFocus(widget)) return ::testing::AssertionFailure() << "the keyboard's focus is not on it";
    const QImage ringed = widget.grab().toImage();
    const bool light = currentPalette().usesLightAppearance;
    const QColor edge = light ? QColor(Qt::black) : QColor(Qt::white);
    const QColor inside = light ? QColor(Qt::white) : QColor(Qt::black);
    const int x = outline.center().x();
    const QColor atEdge = ringed.pixelColor(x, outline.top() + 1);
    const QColor within = ringed.pixelColor(x, outline.top() + kFocusRingWidth - 1);
    if (ringed == plain || !closeTo(atEdge, edge) || !closeTo(within, inside)) {
        return ::testing::AssertionFailure() << "no ring: " << atEdge.name().toStdString() << " on the edge, "
                                             << within.name().toStdString() << " inside it";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace corvanta::testing
