#include <gtest/gtest.h>

#include <QBuffer>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <array>

#include "Account/AvatarImage.h"
#include "Account/Views/ProfileAvatarView.h"
#include "Dashboard/Views/SidebarItems.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

using testing::closeTo;
using testing::saveScreenshot;

class SidebarItemsView : public testing::SurfaceViewTest {
protected:
    static void enter(QWidget& widget) {
        QEnterEvent event(QPointF(20, 10), QPointF(20, 10), QPointF(20, 10));
        QApplication::sendEvent(&widget, &event);
    }
    // Paints the widget over a black window so faint washes show.
    static void onBlack(QWidget& widget) {
        QPalette colours = widget.palette();
        colours.setColor(widget.backgroundRole(), Qt::black);
        widget.setPalette(colours);
        widget.setAutoFillBackground(true);
    }
    static void leave(QWidget& widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&widget, &event);
    }
};

// An image in two halves, left red and right blue, as PNG bytes.
std::string twoColourPng(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < height; ++y) {
        for (int x = width / 2; x < width; ++x) image.setPixelColor(x, y, Qt::blue);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST_F(SidebarItemsView, SelectedTabShowsTheBarAndKeepsItsColoursUnderThePointer) {
    useLook(DashboardThemeStyle::graphite);
    const DashboardThemePalette& palette = currentPalette();
    double now = 0;
    SidebarButton selected("gearshape", "General", true);
    selected.hover().setClock([&now] { return now; });
    selected.resize(240, selected.sizeHint().height());
    SidebarButton plain("keyboard", "Hotkeys", false);
    plain.resize(240, plain.sizeHint().height());

    const QImage selectedImage = saveScreenshot(selected, "sidebar_button_selected");
    saveScreenshot(plain, "sidebar_button_plain");
    const QRectF bar = selected.selectionBarRect();
    ASSERT_FALSE(bar.isEmpty());
    EXPECT_EQ(bar.size(), QSizeF(3, 16));
    EXPECT_TRUE(closeTo(selectedImage.pixelColor(bar.center().toPoint()), palette.accent, 12));
    EXPECT_TRUE(plain.selectionBarRect().isEmpty());

    enter(selected);
    now = 1;
    const QImage hovered = selected.grab().toImage();
    EXPECT_TRUE(closeTo(hovered.pixelColor(bar.center().toPoint()), palette.accent, 12));
    const QPoint inside(static_cast<int>(selected.backgroundRect().left()) + 60, 4);
    EXPECT_EQ(hovered.pixelColor(inside), selectedImage.pixelColor(inside));

    // Outside the 8 px margin nothing is painted, yet the margin still takes the click.
    QSignalSpy clicks(&selected, &QAbstractButton::clicked);
    QTest::mouseClick(&selected, Qt::LeftButton, {}, QPoint(3, selected.height() / 2));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(SidebarItemsView, HoverFadesInAndOutOverAFifthOfASecond) {
    useLook(DashboardThemeStyle::graphite);
    double now = 0;
    SidebarButton tab("keyboard", "Hotkeys", false);
    tab.hover().setClock([&now] { return now; });
    tab.resize(240, tab.sizeHint().height());
    onBlack(tab);
    const QPoint probe(static_cast<int>(tab.backgroundRect().right()) - 20, tab.height() / 2);
    const QImage rest = tab.grab().toImage();

    enter(tab);
    EXPECT_EQ(tab.grab().toImage().pixelColor(probe), rest.pixelColor(probe));  // the clock has not run
    now = 0.1;
    const QImage halfway = tab.grab().toImage();
    now = 0.2;
    const QImage hovered = saveScreenshot(tab, "sidebar_button_hovered");
    const int restL = rest.pixelColor(probe).lightness();
    const int halfL = halfway.pixelColor(probe).lightness();
    const int fullL = hovered.pixelColor(probe).lightness();
    EXPECT_GT(halfL, restL);
    EXPECT_GT(fullL, halfL);

    leave(tab);
    now = 0.3;
    EXPECT_GT(tab.grab().toImage().pixelColor(probe).lightness(), restL);
    now = 0.4;
    EXPECT_EQ(tab.grab().toImage().pixelColor(probe), rest.pixelColor(probe));
}

TEST_F(SidebarItemsView, LongTitleShrinksThenElides) {
    const QFont font = withWeight(dashboardBodyFont(), QFont::Medium);
    const QString title = "Notifications and everything else";
    const double natural = QFontMetricsF(font).horizontalAdvance(title);
    const FittedText slightly = fittedText(title, font, natural * 0.9, 0.85);
    EXPECT_LT(slightly.font.pixelSize(), font.pixelSize());
    EXPECT_EQ(slightly.text, title);
    const FittedText far = fittedText(title, font, natural * 0.5, 0.85);
    EXPECT_EQ(far.font.pixelSize(), static_cast<int>(std::ceil(font.pixelSize() * 0.85)));
    EXPECT_TRUE(far.text.endsWith(QChar(0x2026)));
    SidebarButton tab("bell", title, false);
    tab.resize(170, tab.sizeHint().height());
    saveScreenshot(tab, "sidebar_button_long_title");
}

TEST_F(SidebarItemsView, AvatarFallsBackToTheSymbolAndFillsTheCircleCentreCropped) {
    const DashboardThemePalette& palette = currentPalette();
    ProfileAvatarView missing(std::nullopt, 34);
    ProfileAvatarView broken(std::string("not an image at all"), 34);
    const QImage missingImage = saveScreenshot(missing, "avatar_fallback");
    const QImage brokenImage = saveScreenshot(broken, "avatar_undecodable");
    EXPECT_EQ(missingImage, brokenImage);
    const QRectF circle = missing.circleRect();
    // The disc in cardTint with the symbol in textMuted somewhere in its middle.
    EXPECT_TRUE(closeTo(missingImage.pixelColor((circle.topLeft() + QPointF(8, 17)).toPoint()), palette.cardTint, 12));
    bool symbolShown = false;
    for (int dx = -5; dx <= 5 && !symbolShown; ++dx) {
        for (int dy = -5; dy <= 5 && !symbolShown; ++dy) {
            symbolShown = closeTo(missingImage.pixelColor((circle.center() + QPointF(dx, dy)).toPoint()),
                                  palette.textMuted, 40);
        }
    }
    EXPECT_TRUE(symbolShown);
    EXPECT_DOUBLE_EQ(symbolFont(34 * 0.42, QFont::DemiBold).pixelSize(), 14);

    // A wide image: scaled to the circle's height and cropped at its sides, so both halves show.
    ProfileAvatarView wide(twoColourPng(300, 100), 34);
    const QImage wideImage = saveScreenshot(wide, "avatar_wide_image");
    const QRectF wideCircle = wide.circleRect();
    EXPECT_TRUE(closeTo(wideImage.pixelColor((wideCircle.center() + QPointF(-6, 0)).toPoint()), Qt::red, 10));
    EXPECT_TRUE(closeTo(wideImage.pixelColor((wideCircle.center() + QPointF(6, 0)).toPoint()), Qt::blue, 10));
    // Outside the circle (its bounding square's corner) no image is drawn.
    const QColor corner = wideImage.pixelColor((wideCircle.topLeft() + QPointF(1, 1)).toPoint());
    EXPECT_FALSE(closeTo(corner, Qt::red, 60));
}

TEST_F(SidebarItemsView, AvatarBytesAreDecodedOncePerDistinctValue) {
    AvatarImageCache cache;
    const std::string first = twoColourPng(40, 40);
    const std::string second = twoColourPng(50, 40);
    EXPECT_FALSE(cache.image(first).isNull());
    EXPECT_FALSE(cache.image(first).isNull());
    EXPECT_EQ(cache.decodes(), 1u);
    EXPECT_EQ(cache.image(second).size(), QSize(50, 40));
    EXPECT_EQ(cache.image(first).size(), QSize(40, 40));
    EXPECT_EQ(cache.decodes(), 2u);
    EXPECT_TRUE(cache.image(std::nullopt).isNull());
    EXPECT_TRUE(cache.image(std::string()).isNull());
    EXPECT_TRUE(cache.image(std::string("junk")).isNull());
    EXPECT_EQ(cache.image(twoColourPng(2000, 1000)).size(), QSize(256, 128));
}

TEST_F(SidebarItemsView, ProfileItemTextsFollowSignInAndLanguage) {
    struct Case {
        bool loggedIn;
        bool english;
        AppLanguage language;
        const char* first;
        const char* second;
    };
    const std::array<Case, 5> cases = {{
        {true, true, AppLanguage::en, "Mira", "Profile"},
        {true, false, AppLanguage::zh, "Mira", "个人资料"},
        {false, true, AppLanguage::en, "Log In", "Tap to sign in"},
        {false, false, AppLanguage::zh, "登录", "点击登录"},
        // The first line follows the interface language, the second only the flag.
        {false, true, AppLanguage::zh, "登录", "Tap to sign in"},
    }};
    for (const Case& c : cases) {
        uitext::setCurrentLanguage(c.language);
        ProfileSidebarButton item({"Mira", std::nullopt, c.loggedIn, c.english});
        EXPECT_EQ(item.firstLine(), QString::fromUtf8(c.first));
        EXPECT_EQ(item.secondLine(), QString::fromUtf8(c.second));
    }
    uitext::setCurrentLanguage(AppLanguage::en);

    useLook(DashboardThemeStyle::ember);
    double now = 0;
    ProfileSidebarButton item({"Mira Chen", twoColourPng(64, 64), true, true});
    item.hover().setClock([&now] { return now; });
    item.resize(240, item.sizeHint().height());
    EXPECT_EQ(item.avatarRect().size(), QSizeF(34, 34));
    EXPECT_DOUBLE_EQ(item.avatarRect().center().y(), item.height() / 2.0);
    EXPECT_GE(item.height(), 34 + 16);
    const QImage rest = saveScreenshot(item, "profile_item_signed_in");
    enter(item);
    now = 0.5;
    const QImage hovered = saveScreenshot(item, "profile_item_hovered");
    // The border turns from borderSoft to borderStrong.
    EXPECT_GT(hovered.pixelColor(120, 0).lightness(), rest.pixelColor(120, 0).lightness());
    ProfileSidebarButton signedOut({"", std::nullopt, false, true});
    signedOut.resize(240, signedOut.sizeHint().height());
    saveScreenshot(signedOut, "profile_item_signed_out");
    SidebarDivider divider;
    divider.resize(240, divider.sizeHint().height());
    const QImage line = saveScreenshot(divider, "sidebar_divider");
    EXPECT_NE(line.pixelColor(120, 10), line.pixelColor(120, 5));
    EXPECT_EQ(line.pixelColor(10, 10), line.pixelColor(10, 5));
}

}  // namespace
}  // namespace corvanta
