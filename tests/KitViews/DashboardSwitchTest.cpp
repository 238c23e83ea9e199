#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/DashboardSwitch.h"
#include "support/WidgetTestSupport.h"

namespace corvanta {
namespace {

using testing::ensureWidgetApplication;
using testing::saveScreenshot;

// The room the switch keeps round its track for the focus ring.
constexpr int kRoom = DashboardSwitch::kRingRoom;

bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(DashboardSwitchView, ClickTogglesAndTheTrackFollows) {
    ensureWidgetApplication();
    setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::graphite));
    DashboardSwitch control;
    control.resize(control.sizeHint());
    QSignalSpy toggled(&control, &QAbstractButton::toggled);

    const QImage off = saveScreenshot(control, "dashboard_switch_off");
    EXPECT_FALSE(control.isChecked());
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(19, 11));
    EXPECT_TRUE(control.isChecked());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    const QImage on = saveScreenshot(control, "dashboard_switch_on");

    const QColor accent = currentPalette().accent;
    // On: the track left of the knob is the accent and the knob sits at the right end.
    EXPECT_TRUE(near(on.pixelColor(kRoom + 6, kRoom + 11), accent));
    EXPECT_TRUE(near(on.pixelColor(kRoom + 27, kRoom + 11), Qt::white));
    // Off: the knob at the left end and no accent anywhere on the track.
    EXPECT_TRUE(near(off.pixelColor(kRoom + 11, kRoom + 11), Qt::white));
    EXPECT_FALSE(near(off.pixelColor(kRoom + 30, kRoom + 11), accent, 40));

    control.setTint(Qt::red);
    EXPECT_TRUE(near(control.grab().toImage().pixelColor(kRoom + 6, kRoom + 11), Qt::red));

    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(19, 11));
    EXPECT_FALSE(control.isChecked());
    setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist));
}

TEST(DashboardSwitchView, DisabledIgnoresClicks) {
    ensureWidgetApplication();
    DashboardSwitch control;
    control.resize(control.sizeHint());
    control.setEnabled(false);
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(19, 11));
    EXPECT_FALSE(control.isChecked());
    saveScreenshot(control, "dashboard_switch_disabled");
}

}  // namespace
}  // namespace corvanta
