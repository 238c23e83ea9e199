#include <gtest/gtest.h>

#include <QGraphicsDropShadowEffect>

#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/PageScaffold.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

class PageScaffoldView : public testing::SurfaceViewTest {};

TEST_F(PageScaffoldView, ATitleGlowsInTheLooksAccent) {
    for (const DashboardThemeStyle style : kAllDashboardThemeStyles) {
        useLook(style);
        for (const double radius : {6.0, 12.0}) {
            QWidget title;
            addAccentGlow(title, radius);
            const auto* glow = qobject_cast<const QGraphicsDropShadowEffect*>(title.graphicsEffect());
            ASSERT_NE(glow, nullptr);
            EXPECT_EQ(glow->blurRadius(), 2 * radius);
            EXPECT_EQ(glow->offset(), QPointF(0, 0));
            // The accent at 40 %: multiplying the opaque accent's opacity sets it.
            QColor expected = currentPalette().accent;
            ASSERT_EQ(expected.alphaF(), 1.0f) << rawValue(style);
            expected.setAlphaF(0.4f);
            EXPECT_EQ(glow->color(), expected) << rawValue(style);
            EXPECT_EQ(glow->color(), withOpacity(currentPalette().accent, 0.4)) << rawValue(style);
        }
    }
}

}  // namespace
}  // namespace corvanta
