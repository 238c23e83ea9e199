#include <gtest/gtest.h>

#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <array>
#include <map>

#include "Kit/Backdrop.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/StarfieldBackground.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

using testing::closeTo;
using testing::differingArea;
using testing::saveScreenshot;

class GlassSurfacesView : public testing::SurfaceViewTest {};

// Counts the paint events of the widgets it watches and gathers the regions they painted.
class PaintCounter : public QObject {
public:
    void watch(QWidget& widget) {
        widget.installEventFilter(this);
        paints_[&widget] = 0;
    }
    int paints(QWidget& widget) const { return paints_.at(&widget); }
    QRegion painted(QWidget& widget) const { return regions_.count(&widget) ? regions_.at(&widget) : QRegion(); }
    void reset() {
        for (auto& [widget, count] : paints_) count = 0;
        regions_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            ++paints_[widget];
            regions_[widget] += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    std::map<QWidget*, int> paints_;
    std::map<QWidget*, QRegion> regions_;
};

// Delivers the pending repaints of shown windows.
void flushPaints() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// A window the size of the dashboard's: the background, a glass panel inset over it holding a card,
// and a label straight on the background.
struct CoveredStarfield {
    explicit CoveredStarfield(double& now) {
        window.resize(920, 600);
        starfield = new StarfieldBackground(&window);
        starfield->setClock([&now] { return now; });
        starfield->setGeometry(window.rect());
        auto* content = new QWidget;
        card = new GlassCardBackground(18, false, content);
        card->setGeometry(40, 40, 300, 120);
        panel = new GlassPanel(20, content, &window);
        panel->setGeometry(QRect(250, 16, 654, 568).marginsAdded(panel->contentsMargins()));
        bare = new QLabel(QStringLiteral("On the background"), &window);
        bare->setGeometry(20, 540, 180, 30);
        window.show();
    }
    QWidget window;
    StarfieldBackground* starfield = nullptr;
    GlassPanel* panel = nullptr;
    GlassCardBackground* card = nullptr;
    QLabel* bare = nullptr;
};

TEST_F(GlassSurfacesView, HighlightAddsTheAccentWashOnlyInsideTheCard) {
    for (const DashboardThemeStyle style : {DashboardThemeStyle::mist, DashboardThemeStyle::graphite}) {
        useLook(style);
        GlassCardBackground card(18);
        card.resize(300, 120);
        const QImage plain = saveScreenshot(card, std::string("glass_card_") + std::string(rawValue(style)));
        card.setHighlighted(true);
        const QImage highlighted =
            saveScreenshot(card, std::string("glass_card_highlighted_") + std::string(rawValue(style)));

        const QRect changed = differingArea(plain, highlighted);
        ASSERT_FALSE(changed.isEmpty());
        // Outline and shadow are the same: every change lies within the card's surface.
        EXPECT_TRUE(card.surfaceRect().toAlignedRect().contains(changed)) << changed.x() << "," << changed.y();
        // The wash is strongest at the top-leading corner and fades out toward the bottom-trailing one.
        const QRectF surface = card.surfaceRect();
        const QPoint nearStart = (surface.topLeft() + QPointF(20, 20)).toPoint();
        const QPoint nearEnd = (surface.bottomRight() - QPointF(20, 20)).toPoint();
        EXPECT_GT(testing::distance(plain.pixelColor(nearStart), highlighted.pixelColor(nearStart)),
                  testing::distance(plain.pixelColor(nearEnd), highlighted.pixelColor(nearEnd)));
    }
}

TEST_F(GlassSurfacesView, CardsLeaveRoomForTheirShadowBelow) {
    useLook(DashboardThemeStyle::graphite);
    GlassCardBackground card(18);
    card.resize(240, 140);
    const QImage image = card.grab().toImage();
    const QRectF surface = card.surfaceRect();
    // The shadow falls 8 px down: darker just under the card than just above it.
    const int x = static_cast<int>(surface.center().x());
    const QColor below = image.pixelColor(x, static_cast<int>(surface.bottom()) + 4);
    const QColor above = image.pixelColor(x, static_cast<int>(surface.top()) - 2);
    EXPECT_LT(below.lightness(), above.lightness());
    EXPECT_EQ(card.contentsMargins(), shadowMargins(glassCardLook(currentPalette(), false).shadow));
}

TEST_F(GlassSurfacesView, FieldSurfaceLetsClicksThroughToTheControlBelow) {
    QWidget window;
    window.resize(200, 80);
    auto* button = new QPushButton("under", &window);
    button->setGeometry(20, 20, 160, 40);
    auto* surface = new GlassFieldBackground(10, &window);
    surface->setGeometry(0, 0, 200, 80);
    surface->raise();
    QSignalSpy clicked(button, &QPushButton::clicked);

    const QPoint point(100, 40);
    QWidget* target = window.childAt(point);
    ASSERT_EQ(target, button);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, point));
    EXPECT_EQ(clicked.count(), 1);
    saveScreenshot(window, "glass_field_over_button");
}

TEST_F(GlassSurfacesView, PanelHoldsItsContentAndBarAndSidebarFollowTheLook) {
    for (const DashboardThemeStyle style : kAllDashboardThemeStyles) {
        useLook(style);
        const DashboardThemePalette& palette = currentPalette();
        auto* content = new QWidget;
        GlassPanel panel(20, content);
        panel.resize(320, 200);
        panel.show();
        QApplication::processEvents();
        EXPECT_EQ(content->parentWidget(), &panel);
        EXPECT_EQ(QRectF(content->geometry()), panel.surfaceRect());
        saveScreenshot(panel, std::string("glass_panel_") + std::string(rawValue(style)));

        GlassBarBackground bar;
        bar.resize(400, 52);
        const QImage barImage = saveScreenshot(bar, std::string("glass_bar_") + std::string(rawValue(style)));
        GlassSidebarBackground sidebar;
        sidebar.resize(220, 400);
        const QImage sideImage = saveScreenshot(sidebar, std::string("glass_sidebar_") + std::string(rawValue(style)));
        // Light looks paint light surfaces and dark looks dark ones, whatever the desktop's scheme.
        const int barLightness = barImage.pixelColor(200, 26).lightness();
        const int sideLightness = sideImage.pixelColor(110, 40).lightness();
        if (palette.usesLightAppearance) {
            EXPECT_GT(barLightness, 200) << rawValue(style);
            EXPECT_GT(sideLightness, 200) << rawValue(style);
        } else {
            EXPECT_LT(barLightness, 90) << rawValue(style);
            EXPECT_LT(sideLightness, 90) << rawValue(style);
        }
    }
}

TEST_F(GlassSurfacesView, ShadowSpritesAreMadeOncePerLookOfShadow) {
    ShadowCache cache;
    QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    const ShadowSpec shadow{QColor(0, 0, 0, 120), 14, QPointF(0, 8)};
    for (int i = 0; i < 30; ++i) cache.paint(painter, QRectF(20, 10 + i * 10, 200 + i, 60), 18, shadow);
    EXPECT_EQ(cache.builds(), 1u);
    cache.paint(painter, QRectF(20, 20, 100, 60), 12, shadow);
    cache.paint(painter, QRectF(20, 20, 100, 60), 18, ShadowSpec{QColor(0, 0, 0, 60), 14, QPointF(0, 8)});
    EXPECT_EQ(cache.builds(), 3u);
    painter.end();

    // A stretched sprite looks like a shadow: darkest just under the shape's middle, fading outwards.
    QImage single(300, 200, QImage::Format_ARGB32_Premultiplied);
    single.fill(Qt::white);
    QPainter again(&single);
    cache.paint(again, QRectF(50, 50, 200, 60), 18, shadow);
    again.end();
    EXPECT_LT(single.pixelColor(150, 115).lightness(), single.pixelColor(150, 130).lightness());
    EXPECT_LT(single.pixelColor(150, 130).lightness(), single.pixelColor(150, 145).lightness());
    EXPECT_EQ(single.pixelColor(150, 195), QColor(Qt::white));
}

TEST_F(GlassSurfacesView, AShadowAtAFractionalPlaceOrUnderAScaleHasNoSeam) {
    // The nine slices meet on whole pixels: no column or row of the shadow is left out where two of
    // them meet (as on the hotkey toast, whose card is as wide as its label).
    ShadowCache cache;
    const ShadowSpec shadow{QColor(240, 128, 112), 12, QPointF(0, 6)};
    for (const double scale : {1.0, 1.2, 0.6}) {
        for (int step = 0; step < 20; ++step) {
            const double fraction = step * 0.05;
            QImage canvas(400, 200, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            cache.paint(painter, QRectF(30 + fraction, 16 + fraction, 185.3 + fraction, 48.7 - fraction), 18, shadow);
            painter.end();
            // Along a row through the bottom band and a column through the right band, the shadow's
            // opacity never dips at one pixel.
            const int row = static_cast<int>((16 + 48 + 6 + 4) * scale);
            const int column = static_cast<int>((30 + 185 + 10) * scale);
            int dips = 0;
            for (int x = 1; x + 1 < canvas.width(); ++x) {
                const int here = qAlpha(canvas.pixel(x, row));
                if (here + 8 < qAlpha(canvas.pixel(x - 1, row)) && here + 8 < qAlpha(canvas.pixel(x + 1, row))) ++dips;
            }
            for (int y = 1; y + 1 < canvas.height(); ++y) {
                const int here = qAlpha(canvas.pixel(column, y));
                if (here + 8 < qAlpha(canvas.pixel(column, y - 1)) && here + 8 < qAlpha(canvas.pixel(column, y + 1)))
                    ++dips;
            }
            EXPECT_EQ(dips, 0) << "scale " << scale << ", fraction " << fraction;
        }
    }
    EXPECT_EQ(cache.builds(), 1u);
}

TEST_F(GlassSurfacesView, StarfieldBuildsItsStillLayersOnceAndItsTimerRunsOnlyWhileShown) {
    double now = 100;
    StarfieldBackground starfield;
    starfield.setClock([&now] { return now; });
    starfield.resize(920, 600);
    EXPECT_FALSE(starfield.isAnimating());
    starfield.show();
    QApplication::processEvents();
    EXPECT_TRUE(starfield.isAnimating());
    EXPECT_TRUE(starfield.isFrameTimerActive());

    const QImage resting = saveScreenshot(starfield, "starfield_mist_resting");
    for (int frame = 0; frame < 40; ++frame) {
        now += 0.3;
        (void)starfield.grab();
    }
    EXPECT_EQ(starfield.staticBuilds(), 1u);
    now = 100 + 12;  // one full leg: the glows have drifted
    const QImage drifted = saveScreenshot(starfield, "starfield_mist_drifted");
    EXPECT_FALSE(differingArea(resting, drifted, 2).isEmpty());

    starfield.hide();
    EXPECT_FALSE(starfield.isFrameTimerActive());
    starfield.show();
    EXPECT_TRUE(starfield.isFrameTimerActive());

    // A new look or size renders the still layers again.
    useLook(DashboardThemeStyle::ocean);
    const QImage ocean = saveScreenshot(starfield, "starfield_ocean");
    EXPECT_EQ(starfield.staticBuilds(), 2u);
    EXPECT_LT(ocean.pixelColor(460, 5).lightness(), resting.pixelColor(460, 5).lightness() - 100);
    starfield.resize(800, 500);
    QApplication::processEvents();
    (void)starfield.grab();
    EXPECT_EQ(starfield.staticBuilds(), 3u);
}

// A drift frame repaints the background where it shows: the glass panel's shadow ring around
// it and a label straight on it, never the card inside the panel nor the panel's interior.
TEST_F(GlassSurfacesView, StarfieldFramesLeaveWhatGlassCoversAlone) {
    double now = 100;
    CoveredStarfield scene(now);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    flushPaints();
    PaintCounter counter;
    for (QWidget* widget : {static_cast<QWidget*>(scene.starfield), static_cast<QWidget*>(scene.panel),
                            static_cast<QWidget*>(scene.card), static_cast<QWidget*>(scene.bare)}) {
        counter.watch(*widget);
    }

    for (int frame = 0; frame < 5; ++frame) {
        now += 0.2;
        scene.starfield->advanceFrame();
        flushPaints();
    }
    EXPECT_EQ(counter.paints(*scene.starfield), 5);
    EXPECT_EQ(counter.paints(*scene.card), 0) << "a card in the glass panel was painted for the drift";
    EXPECT_EQ(counter.paints(*scene.bare), 5) << "what lies on the background goes with it";
    const QRegion interior = glassInterior(scene.panel->surfaceRect(), 20).translated(scene.panel->pos());
    EXPECT_FALSE(counter.painted(*scene.starfield).intersects(interior));
    // The panel's shadow falls on the background around it: that ring is painted again.
    EXPECT_GT(counter.paints(*scene.panel), 0);
    EXPECT_FALSE(counter.painted(*scene.panel).intersects(interior.translated(-scene.panel->pos())));

    // Hidden, the panel covers nothing: the next frame paints where it was.
    scene.panel->hide();
    flushPaints();
    counter.reset();
    scene.starfield->advanceFrame();
    flushPaints();
    EXPECT_TRUE(counter.painted(*scene.starfield).intersects(interior));
}

// Under the glass of every look the whole drift changes a pixel by less than one level in 255, so
// the covered background may keep an older frame; the uncovered background does change.
TEST_F(GlassSurfacesView, GlassHidesTheBackgroundsDriftInEveryLook) {
    for (const DashboardThemeStyle style : kAllDashboardThemeStyles) {
        useLook(style);
        const DashboardThemePalette& palette = currentPalette();
        EXPECT_TRUE(glassHidesBackdrop(glassCardLook(palette, false))) << rawValue(style);
        EXPECT_TRUE(glassHidesBackdrop(glassFieldLook(palette))) << rawValue(style);
        EXPECT_TRUE(glassHidesBackdrop(glassPanelLook(palette))) << rawValue(style);
        EXPECT_TRUE(glassSidebarHidesBackdrop(palette)) << rawValue(style);
        EXPECT_TRUE(glassBarHidesBackdrop(palette)) << rawValue(style);

        StarfieldBackground starfield;
        starfield.resize(920, 600);
        QImage resting(920, 600, QImage::Format_ARGB32_Premultiplied);
        QImage drifted(920, 600, QImage::Format_ARGB32_Premultiplied);
        const auto paintAt = [&](QImage& image, double phase) {
            QPainter painter(&image);
            starfield.paintFrame(painter, phase);
        };
        paintAt(resting, 0);
        paintAt(drifted, 1);
        int largest = 0;
        for (int y = 0; y < 600; y += 3) {
            for (int x = 0; x < 920; x += 3) {
                largest = std::max(largest, testing::distance(resting.pixelColor(x, y), drifted.pixelColor(x, y)));
            }
        }
        EXPECT_GT(largest, 2) << rawValue(style);
        EXPECT_LT(largest * 0.03, 1.0) << rawValue(style) << ": the drift changes a pixel by " << largest;
    }
}

// Frames come when the glows have moved two device pixels: a frame or two a second mid-leg, not 30.
TEST_F(GlassSurfacesView, StarfieldFramesComeAsTheGlowsMoveTwoPixels) {
    double now = 100;
    StarfieldBackground starfield;
    starfield.setClock([&now] { return now; });
    starfield.resize(920, 600);
    starfield.show();
    for (const double elapsed : {0.5, 3.0, 6.0, 9.0}) {
        now = 100 + elapsed;
        starfield.advanceFrame();
        const double interval = starfield.frameInterval() / 1000.0;
        const double moved = std::abs(starfieldDriftPhase(elapsed + interval) - starfieldDriftPhase(elapsed)) * 40 *
                             std::max(1.0, starfield.devicePixelRatioF());
        EXPECT_GE(moved, 1.95) << elapsed;
        EXPECT_LT(moved, 2.2) << elapsed;
        EXPECT_GE(starfield.frameInterval(), 250) << elapsed;
    }
    starfield.hide();
    EXPECT_FALSE(starfield.isFrameTimerActive());
}

// The background drawn the plain way at full resolution: the gradient, each glow scaled up from its
// small image at its place for `phase`, the grid and noise over everything in soft light.
QImage plainStarfield(QSize size, double ratio, double phase) {
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    const DashboardThemePalette& palette = currentPalette();
    const QRectF area(QPointF(0, 0), QSizeF(size));
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, palette.backgroundTop);
    gradient.setColorAt(1, palette.backgroundBottom);
    painter.fillRect(area, gradient);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double margin = std::ceil(kStarfieldBlurRadius * 1.5);
    const auto shapes = starfieldShapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const QPixmap glow = renderGlow(i, palette, ratio);
        const QSizeF extent = shapes[i].size + QSizeF(2 * margin, 2 * margin);
        const QPointF topLeft = area.center() + starfieldOffset(shapes[i], phase) -
                                QPointF(extent.width() / 2, extent.height() / 2);
        painter.drawPixmap(QRectF(topLeft, extent), glow, QRectF(glow.rect()));
    }
    painter.setCompositionMode(QPainter::CompositionMode_SoftLight);
    painter.drawPixmap(0, 0, renderGridAndNoise(size, ratio));
    return image;
}

// The largest channel difference between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max(largest, testing::distance(QColor::fromRgba(rowA[x]), QColor::fromRgba(rowB[x])));
        }
    }
    return largest;
}

// A frame composes the smooth layers at a quarter of the resolution and draws in bands: it looks like
// the plain drawing within the rounding of the smooth layers (three levels in 255), the glows in
// place, every grid line and noise dot on top, band seams unseen, at each drift phase and pixel ratio.
TEST_F(GlassSurfacesView, StarfieldFramesLookLikeThePlainDrawing) {
    const QSize size(920, 600);
    for (const DashboardThemeStyle style : {DashboardThemeStyle::mist, DashboardThemeStyle::ocean}) {
        useLook(style);
        for (const double ratio : {1.0, 2.0}) {
            StarfieldBackground starfield;
            starfield.resize(size);
            for (const double phase : {0.0, 0.37, 1.0}) {
                QImage frame((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                frame.setDevicePixelRatio(ratio);
                {
                    QPainter painter(&frame);
                    starfield.paintFrame(painter, phase);
                }
                EXPECT_LE(largestDifference(frame, plainStarfield(size, ratio, phase)), 3)
                    << rawValue(style) << ", ratio " << ratio << ", phase " << phase;
            }
        }
    }
}

}  // namespace
}  // namespace corvanta
