#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/KitControls.h"
#include "support/WidgetTestSupport.h"

namespace corvanta {
namespace {

using testing::ensureWidgetApplication;
using testing::saveScreenshot;

// How far apart two colours are (sum of the channel differences).
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

class KitControlsTest : public ::testing::Test {
protected:
    KitControlsTest() { ensureWidgetApplication(); }
    ~KitControlsTest() override { setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist)); }
};

TEST_F(KitControlsTest, SegmentedControlSelectsByClickAndArrowsAndUpdatesSilently) {
    SegmentedControl control({QStringLiteral("Speed"), QStringLiteral("Quality")});
    control.resize(220, 26);
    QSignalSpy changed(&control, &SegmentedControl::selectionChanged);
    const QImage first = saveScreenshot(control, "segmented_first");

    QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(1).center().toPoint());
    EXPECT_EQ(control.currentIndex(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    const QImage second = saveScreenshot(control, "segmented_second");
    // The selected segment's fill moved from the left half to the right one.
    const QPoint leftSpot(8, 5);
    const QPoint rightSpot(118, 5);
    EXPECT_NE(first.pixel(leftSpot), second.pixel(leftSpot));
    EXPECT_EQ(first.pixel(leftSpot), second.pixel(rightSpot));

    QTest::keyClick(&control, Qt::Key_Left);
    EXPECT_EQ(control.currentIndex(), 0);
    QTest::keyClick(&control, Qt::Key_Left);  // already first: nothing
    EXPECT_EQ(changed.count(), 2);

    control.setCurrentIndex(1);  // a published setting: no signal back
    control.setCurrentIndex(7);
    EXPECT_EQ(control.currentIndex(), 1);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(KitControlsTest, SpinnerTurnsWithItsClockAndOnlyRunsWhileVisible) {
    setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::graphite));
    Spinner spinner(32);
    spinner.resize(32, 32);
    double now = 0.0;
    spinner.setClock([&] { return now; });
    spinner.setColor(Qt::black);
    EXPECT_FALSE(spinner.isAnimating());
    EXPECT_EQ(spinner.leadingSpoke(), 0);
    now = 0.5;
    EXPECT_EQ(spinner.leadingSpoke(), 6);
    now = 1.25;
    EXPECT_EQ(spinner.leadingSpoke(), 3);

    // The leading spoke (3 o'clock at a quarter turn) is brighter than the one just after it.
    const QImage image = saveScreenshot(spinner, "spinner");
    const QColor background = image.pixelColor(0, 0);
    const QColor lead = image.pixelColor(26, 16);
    const QColor trailing = image.pixelColor(16, 26);
    EXPECT_GT(distance(lead, background), distance(trailing, background) + 60);

    spinner.show();
    EXPECT_TRUE(spinner.isAnimating());
    spinner.hide();
    EXPECT_FALSE(spinner.isAnimating());
}

TEST_F(KitControlsTest, CloseIconsAreADiscWithTheCrossCutOut) {
    for (auto* make : {&closeIcon, &closeButtonIcon}) {
        std::unique_ptr<SymbolButton> button(make(20, nullptr));
        button->resize(button->sizeHint());
        QSignalSpy clicked(button.get(), &QAbstractButton::clicked);
        QTest::mouseClick(button.get(), Qt::LeftButton);
        EXPECT_EQ(clicked.count(), 1);

        const QImage image = saveScreenshot(*button, make == &closeIcon ? "close_icon" : "close_button_icon");
        const QColor secondary = currentPalette().textSecondary;
        const QColor background = image.pixelColor(0, 0);  // the window behind: no fill of its own
        EXPECT_LT(distance(image.pixelColor(12, 4), secondary), 12);  // inside the disc, off the cross
        EXPECT_LT(distance(image.pixelColor(12, 12), background), 40);  // the cross is cut out
        EXPECT_GT(distance(secondary, background), 200);
    }
}

}  // namespace
}  // namespace corvanta

namespace corvanta {
namespace {

TEST_F(KitControlsTest, IconPillLabelIsAGlassPillThatTakesClicksOnlyOnThePill) {
    setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::graphite));
    QWidget window;
    window.setPalette(windowPalette(currentPalette()));
    window.setAutoFillBackground(true);
    IconPillButton* pill = iconPillLabel(QStringLiteral("photo"), QStringLiteral("Avatar"), 6, &window);
    pill->resize(pill->sizeHint());
    window.resize(pill->size());
    QSignalSpy clicked(pill, &QAbstractButton::clicked);

    // The pill sits inside the widget with room for its shadow, and is at least the padded text.
    const QRectF rect = pill->pillRect();
    EXPECT_GT(rect.left(), 0);
    EXPECT_GT(rect.top(), 0);
    EXPECT_LE(rect.right(), pill->width());
    EXPECT_LE(rect.bottom(), pill->height());
    EXPECT_GE(rect.height(), 14 + 2 * 8);
    EXPECT_GE(rect.width(), 2 * 12 + 6 + QFontMetricsF(avenirNextFont(14, QFont::DemiBold)).horizontalAdvance("Avatar"));

    const QImage image = saveScreenshot(window, "icon_pill_label");
    const QColor outside = image.pixelColor(1, 1);
    // The glass differs from the window inside the pill, and the title is drawn in textPrimary.
    EXPECT_GT(distance(image.pixelColor(rect.center().toPoint() + QPoint(0, int(rect.height() / 2) - 3)), outside), 8);
    bool titleInk = false;
    for (int x = int(rect.center().x()); x < int(rect.right()) - 12 && !titleInk; ++x)
        for (int y = int(rect.top()) + 8; y < int(rect.bottom()) - 8 && !titleInk; ++y)
            titleInk = distance(image.pixelColor(x, y), currentPalette().textPrimary) < 90;
    EXPECT_TRUE(titleInk);

    QTest::mouseClick(pill, Qt::LeftButton, {}, QPoint(1, 1));  // the shadow room
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(pill, Qt::LeftButton, {}, rect.center().toPoint());
    EXPECT_EQ(clicked.count(), 1);
    pill->setEnabled(false);
    QTest::mouseClick(pill, Qt::LeftButton, {}, rect.center().toPoint());
    EXPECT_EQ(clicked.count(), 1);
}

// The kit's controls on the window background of each look, for the eye; the track of a selected
// segment and of a switch that is on always differ from the window.
TEST(KitControlsLooks, EveryLook) {
    testing::ensureWidgetApplication();
    for (DashboardThemeStyle style : kAllDashboardThemeStyles) {
        const DashboardThemePalette palette = DashboardThemePalette::palette(style);
        setCurrentPalette(palette);
        QWidget window;
        window.setPalette(windowPalette(palette));
        window.setAutoFillBackground(true);
        window.resize(300, 40);
        auto* control = new SegmentedControl({QStringLiteral("System"), QStringLiteral("Text"), QStringLiteral("Image")},
                                             &window);
        control->setGeometry(8, 7, 220, 26);
        control->setCurrentIndex(1);
        auto* on = new DashboardSwitch(&window);
        on->setGeometry(236, 9, 38, 22);
        on->setChecked(true);
        auto* spinner = new Spinner(16, &window);
        spinner->setGeometry(278, 12, 16, 16);
        const QImage image = testing::saveScreenshot(window, "kit_controls_" + std::string(rawValue(style)));
        EXPECT_NE(image.pixelColor(10 + 8, 20), image.pixelColor(0, 0)) << rawValue(style);
        EXPECT_NE(image.pixelColor(242, 20), image.pixelColor(0, 0)) << rawValue(style);
    }
    setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist));
}

}  // namespace
}  // namespace corvanta
