#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <thread>

#include "Foundation/ManualMainLoop.h"
#include "Input/Views/HotkeyToastController.h"
#include "Kit/Views/GlassSurfaces.h"
#include "InputViews/ViewTestSupport.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

class HotkeyToastTest : public ::testing::Test {
protected:
    HotkeyToastTest() { ensureWidgetApplication(); }

    void show(bool enabled) {
        toast->showHotkeyStatus(enabled);
        loop.runUntilIdle();
    }

    // The shown toast, on a clock that reads `seconds`, presented at 0 s.
    HotkeyToastView* presentedOnClock(double& seconds) {
        show(true);
        HotkeyToastView* view = toast->panel();
        if (view == nullptr) return nullptr;
        seconds = 0;
        view->setClock([&seconds] { return seconds; });
        view->present(true);
        return view;
    }

    ManualMainLoop loop;
    std::optional<QRectF> screen = QRectF(0, 0, 1920, 1080);
    std::unique_ptr<HotkeyToastController> toast =
        std::make_unique<HotkeyToastController>(loop, [this] { return screen; });
};

TEST_F(HotkeyToastTest, ShowsEachStateInItsColours) {
    struct Case {
        bool enabled;
        const char* label;
        const char* symbol;
        QColor accent;
        const char* screenshot;
    };
    const Case cases[] = {
        {true, "Hotkeys Enabled", "keyboard.fill", QColor::fromRgbF(0.35f, 0.9f, 0.7f), "hotkey-toast-enabled"},
        {false, "Hotkeys Disabled", "keyboard", QColor::fromRgbF(0.95f, 0.5f, 0.45f), "hotkey-toast-disabled"},
    };
    for (const Case& c : cases) {
        show(c.enabled);
        HotkeyToastView* view = toast->panel();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->label().toStdString(), c.label);
        EXPECT_EQ(view->symbolName().toStdString(), c.symbol);
        EXPECT_EQ(view->accentColor(), c.accent);
        double seconds = 0;
        view->setClock([&seconds] { return seconds; });
        view->present(c.enabled);
        seconds = 0.3;  // glow lit, ring half grown
        EXPECT_DOUBLE_EQ(view->glowProgress(), 1.0);
        EXPECT_GT(view->pulseProgress(), 0.4);
        EXPECT_LT(view->pulseProgress(), 1.0);
        const QImage shot = saveScreenshot(*view, c.screenshot);
        EXPECT_EQ(shot.size(), QSize(260, 80));
        EXPECT_GT(qAlpha(shot.pixel(130, 40)), 60) << "the card fills the centre";
        view->setClock({});
    }
}

TEST_F(HotkeyToastTest, TheGlowingShadowIsOneCachedSpriteForTheWholeAnimation) {
    double seconds = 0;
    HotkeyToastView* view = presentedOnClock(seconds);
    ASSERT_NE(view, nullptr);
    ShadowCache::shared().clear();
    const std::size_t before = ShadowCache::shared().builds();
    QImage dim;
    QImage lit;
    for (int frame = 0; frame <= 60; ++frame) {
        seconds = frame * 0.016;  // the glow's opacity rises from 0.3 to 0.5 over the first frames
        const QImage shot = view->grab().toImage();
        if (frame == 0) dim = shot;
        lit = shot;
    }
    EXPECT_EQ(ShadowCache::shared().builds() - before, 1u);
    // The glow below the card grows stronger as it lights up.
    const QPoint below(130, 40 + 24 + 8);
    EXPECT_GT(qAlpha(lit.pixel(below)), qAlpha(dim.pixel(below)));
    view->setClock({});
}

TEST_F(HotkeyToastTest, PanelIsAClickThroughFloatingWindowReusedForEveryShow) {
    show(true);
    HotkeyToastView* first = toast->panel();
    ASSERT_NE(first, nullptr);
    const Qt::WindowFlags flags = first->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    show(false);
    EXPECT_EQ(toast->panel(), first);
    EXPECT_EQ(first->trigger(), 2);
    show(false);
    EXPECT_EQ(first->trigger(), 3) << "the same value still replays the animation";
}

TEST_F(HotkeyToastTest, PlacedEightyPointsBelowTheTopOfTheScreenUnderThePointer) {
    struct Case {
        std::optional<QRectF> visible;
        QPointF origin;
    };
    const Case cases[] = {
        {QRectF(0, 0, 1920, 1080), {830, 80}},
        {QRectF(0, 28, 1920, 1052), {830, 108}},
        {QRectF(1920, 0, 1280, 1024), {1920 + 640 - 130, 80}},
        {std::nullopt, {-130, 80}},
    };
    for (const Case& c : cases) {
        screen = c.visible;
        show(true);
        EXPECT_EQ(toast->panelFrame(), QRectF(c.origin, QSizeF(260, 80)));
        EXPECT_EQ(toast->panel()->pos(), c.origin.toPoint());
    }
}

TEST_F(HotkeyToastTest, FadesInStaysAfterTheLastShowAndFadesOut) {
    show(true);
    EXPECT_TRUE(toast->isShown());
    EXPECT_EQ(toast->opacity(), 0);
    loop.advance(60ms);
    EXPECT_GT(toast->opacity(), 0.2);
    EXPECT_LT(toast->opacity(), 0.8);
    loop.advance(60ms);
    EXPECT_EQ(toast->opacity(), 1);

    loop.advance(880ms);  // t = 1.0 s: a second show restarts the fade-in and the wait
    show(false);
    EXPECT_EQ(toast->opacity(), 0);
    loop.advance(1399ms);  // t = 2.399 s
    EXPECT_EQ(toast->opacity(), 1);
    EXPECT_TRUE(toast->isShown());
    loop.advance(91ms);  // half-way through the fade-out
    EXPECT_TRUE(toast->isShown());
    EXPECT_GT(toast->opacity(), 0.2);
    EXPECT_LT(toast->opacity(), 0.8);
    loop.advance(90ms);
    EXPECT_FALSE(toast->isShown());
    EXPECT_EQ(toast->opacity(), 0);
}

TEST_F(HotkeyToastTest, ShowDuringTheFadeOutStaysVisible) {
    show(true);
    loop.advance(1400ms + 90ms);
    show(true);
    loop.advance(500ms);
    EXPECT_TRUE(toast->isShown());
    EXPECT_EQ(toast->opacity(), 1);
    loop.advance(900ms);  // 1.4 s after the second show the fade-out begins
    EXPECT_TRUE(toast->isShown());
    loop.advance(180ms);
    EXPECT_FALSE(toast->isShown());
}

TEST_F(HotkeyToastTest, ShowFromAnotherThreadArrivesOnTheLoop) {
    std::thread worker([this] { toast->showHotkeyStatus(false); });
    worker.join();
    EXPECT_EQ(toast->panel(), nullptr) << "nothing happens off the loop";
    ASSERT_TRUE(loop.runUntil([this] { return toast->isShown(); }, 5s));
    EXPECT_FALSE(toast->panel()->showsEnabled());
}

TEST_F(HotkeyToastTest, GoneControllerShowsNothing) {
    toast->showHotkeyStatus(true);
    toast.reset();
    loop.runUntilIdle();
    loop.advance(3s);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

// The toast's frame timer runs from a show until its ring is out, not while the card just stands.
TEST_F(HotkeyToastTest, FramesRunOnlyWhileTheRingMoves) {
    HotkeyToastView standing;
    standing.show();
    EXPECT_FALSE(standing.isAnimating()) << "frames for a toast that was never presented";

    double seconds = 0;
    HotkeyToastView* view = presentedOnClock(seconds);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isAnimating());
    seconds = 1.0;  // the ring is out
    QElapsedTimer waited;
    waited.start();
    while (view->isAnimating() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_FALSE(view->isAnimating());
    view->hide();
    view->show();
    EXPECT_FALSE(view->isAnimating()) << "shown again with nothing to move";
    view->present(false);
    EXPECT_TRUE(view->isAnimating());
    view->hide();
    EXPECT_FALSE(view->isAnimating());
    view->setClock({});
}

}  // namespace
}  // namespace corvanta::testing
