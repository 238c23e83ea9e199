#include <gtest/gtest.h>

#include "Account/Views/GoogleLogoMark.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

using testing::closeTo;
using testing::saveScreenshot;

class GoogleLogoMarkView : public testing::SurfaceViewTest {};

TEST_F(GoogleLogoMarkView, DrawsItsFourColours) {
    GoogleLogoMark mark(56);
    const QImage image = saveScreenshot(mark, "google_logo_mark");
    const QRectF square = mark.markRect();
    const QPointF c = square.center();
    const double r = square.width() / 2;
    // Yellow faces right (but above the bar), red down, green left, blue up and in the bar.
    EXPECT_TRUE(closeTo(image.pixelColor((c + QPointF(r * 0.92, -r * 0.3)).toPoint()), GoogleLogoMark::yellow, 30));
    EXPECT_TRUE(closeTo(image.pixelColor((c + QPointF(0, r)).toPoint()), GoogleLogoMark::red, 30));
    EXPECT_TRUE(closeTo(image.pixelColor((c + QPointF(-r, 0)).toPoint()), GoogleLogoMark::green, 30));
    EXPECT_TRUE(closeTo(image.pixelColor((c + QPointF(0, -r)).toPoint()), GoogleLogoMark::blue, 30));
    EXPECT_TRUE(closeTo(image.pixelColor((c + QPointF(0.2 * square.width(), 0)).toPoint()), GoogleLogoMark::blue, 30));
    EXPECT_EQ(GoogleLogoMark::red, QColor::fromRgbF(0.86f, 0.26f, 0.20f));
}

}  // namespace
}  // namespace corvanta
