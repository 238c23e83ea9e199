#include <QAbstractButton>
#include <QAccessible>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QtTest/QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "Foundation/Easing.h"
#include "Foundation/GuiKit.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Notch/NotchAssistantModel.h"
#include "Notch/NotchTheme.h"
#include "Notch/Views/NotchIslandView.h"
#include "Notch/Views/NotchIslandWindowController.h"
#include "NotchViewFixture.h"
#include "Settings/NotchShadowPagesModel.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using namespace corvanta::testing;
using Mode = NotchIslandMode;

constexpr std::array kModuleTabs = {NotchTab::assistant, NotchTab::hotkeys, NotchTab::quickFiles,
                                    NotchTab::notes,     NotchTab::history, NotchTab::gallery};

// An island view on its own, sized by the test as the panel would size it.
class NotchShellTest : public NotchViewFixture {
protected:
    NotchIslandView& view() {
        if (!view_) {
            NotchShellActions actions;
            actions.onResize = [this](const QSizeF& size) { requests.push_back(size); };
            view_ = std::make_unique<NotchIslandView>(model, assistant, context(), std::move(actions));
            view_->resize(540, 320);
            view_->show();
        }
        return *view_;
    }
    void expand(Mode mode = Mode::expandedPinned, QSize size = QSize(540, 320)) {
        model.expandedSize.set(QSizeF(size));
        model.mode.set(mode);
        view().resize(size);
    }
    void collapse() {
        model.mode.set(Mode::collapsed);
        view().resize(175, 32);
    }
    QRectF inView(QWidget* part) { return QRectF(QRect(part->mapTo(&view(), QPoint(0, 0)), part->size())); }
    void setModules(std::vector<NotchTab> tabs) {
        change([&](AppSettings& s) {
            auto on = [&](NotchTab tab) { return std::find(tabs.begin(), tabs.end(), tab) != tabs.end(); };
            s.notchAssistantEnabled = on(NotchTab::assistant);
            s.notchHotkeysEnabled = on(NotchTab::hotkeys);
            s.notchQuickFilesEnabled = on(NotchTab::quickFiles);
            s.notchNotesEnabled = on(NotchTab::notes);
            s.notchHistoryEnabled = on(NotchTab::history);
            s.notchGalleryEnabled = on(NotchTab::gallery);
        });
    }
    void sendMouse(QWidget* target, QEvent::Type type, QPointF local) {
        const QPointF global = target->mapToGlobal(local.toPoint());
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    QColor pixel(QPoint at) { return renderTransparent(view()).pixelColor(at); }

    NotchIslandModel model;
    NotchAssistantModel assistant{folder.path() / "data", loop};
    std::vector<QSizeF> requests;
    std::unique_ptr<NotchIslandView> view_;
};

TEST_F(NotchShellTest, TabsStandLeftOfTheGapAndOverflowRightOfItBeforeTheControls) {
    using T = NotchTab;
    struct Case {
        std::vector<T> modules;
        std::vector<T> left;
        std::vector<T> right;
    };
    const Case cases[] = {
        {{T::assistant, T::hotkeys, T::quickFiles, T::notes, T::history, T::gallery},
         {T::assistant, T::hotkeys, T::quickFiles, T::notes},
         {T::history, T::gallery}},
        {{T::assistant, T::hotkeys, T::quickFiles, T::notes, T::history},
         {T::assistant, T::hotkeys, T::quickFiles, T::notes},
         {T::history}},
        {{T::assistant, T::hotkeys, T::quickFiles, T::notes}, {T::assistant, T::hotkeys, T::quickFiles, T::notes}, {}},
        {{T::notes, T::gallery}, {T::notes, T::gallery}, {}},
    };
    for (const Case& c : cases) {
        setModules(c.modules);
        expand();
        const QRectF gap = view().notchGapRect();
        EXPECT_EQ(gap, QRectF(190, 4, 160, 44));
        const QRectF pin = inView(view().pinButton());
        const QRectF restore = inView(view().restoreButton());
        const QRectF dashboard = inView(view().dashboardButton());
        EXPECT_GE(pin.left(), gap.right());
        EXPECT_LT(pin.right(), restore.left());
        EXPECT_LT(restore.right(), dashboard.left());
        EXPECT_EQ(dashboard.right(), 540 - 12);
        double previous = view().statusBarRect().right();
        for (const T tab : c.left) {
            const QRectF button = inView(view().tabButton(tab));
            EXPECT_GT(button.left(), previous);
            EXPECT_LE(button.right(), gap.left());
            previous = button.right();
        }
        previous = gap.right();
        for (const T tab : c.right) {
            const QRectF button = inView(view().tabButton(tab));
            EXPECT_GE(button.left(), previous);
            EXPECT_LT(button.right(), pin.left());
            previous = button.right();
        }
        EXPECT_EQ(view().tabButton(T::pet), nullptr);
        EXPECT_FALSE(view().showsNoModules());
        // Selection repair: the first offered tab when the assistant is not offered.
        EXPECT_EQ(view().selectedTab(), c.modules.front());
        EXPECT_NE(view().currentContent(), nullptr);
    }
}

// Assistive tools find every tab and control of the island by name and press them; the tab shown is
// the selected one.
TEST_F(NotchShellTest, TabsAndControlsAreNamedButtonsPressedThroughTheirAction) {
    using T = NotchTab;
    setModules({T::assistant, T::hotkeys, T::quickFiles, T::notes, T::history, T::gallery});
    expand();
    // The tab buttons carry the names the notch page's module cards show.
    for (const FlagCardSpec& card : NotchIslandPageModel::moduleCards()) {
        SCOPED_TRACE(card.title);
        const auto tab = std::find_if(kModuleTabs.begin(), kModuleTabs.end(),
                                      [&](T candidate) { return tabTitle(candidate) == card.title; });
        ASSERT_NE(tab, kModuleTabs.end()) << "no tab is named like the card";
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view().tabButton(*tab));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::PageTab);
        EXPECT_EQ(face->text(QAccessible::Name).toStdString(), card.title);
        ASSERT_NE(face->actionInterface(), nullptr);
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(view().selectedTab(), *tab);
        for (const T other : kModuleTabs) {
            QAccessibleInterface* otherFace = QAccessible::queryAccessibleInterface(view().tabButton(other));
            ASSERT_NE(otherFace, nullptr);
            EXPECT_TRUE(otherFace->state().selectable);
            EXPECT_EQ(otherFace->state().selected, other == *tab) << tabTitle(other);
        }
    }
    for (QWidget* control : {view().pinButton(), view().restoreButton(), view().dashboardButton()}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
    }
}

// The tabs and the header's controls are reached with Tab (a click leaves the focus where it was),
// and Space or Return operates the focused one.
TEST_F(NotchShellTest, TabReachesTheTabsAndControlsAndSpaceOrReturnOperatesThem) {
    using T = NotchTab;
    setModules({T::assistant, T::hotkeys, T::notes});
    expand();
    QApplication::setActiveWindow(&view());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    std::vector<QWidget*> parts{view().tabButton(T::assistant), view().tabButton(T::hotkeys), view().tabButton(T::notes),
                                view().pinButton(), view().restoreButton(), view().dashboardButton()};
    for (QWidget* part : parts) {
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->focusPolicy(), Qt::TabFocus) << part->accessibleName().toStdString();
    }
    // Tab goes from one tab to the next.
    view().tabButton(T::assistant)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view().tabButton(T::assistant)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(view().tabButton(T::hotkeys)->hasFocus());

    struct Case {
        T tab;
        Qt::Key key;
    };
    for (const Case& c : {Case{T::hotkeys, Qt::Key_Space}, Case{T::notes, Qt::Key_Return}}) {
        SCOPED_TRACE(tabTitle(c.tab));
        view().tabButton(c.tab)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view().tabButton(c.tab), c.key);
        EXPECT_EQ(view().selectedTab(), c.tab);
    }
    const Mode before = model.mode.value();
    view().pinButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view().pinButton(), Qt::Key_Space);
    EXPECT_NE(model.mode.value(), before) << "Space on the pin did not toggle it";
}

TEST_F(NotchShellTest, WithNoModuleTheHeaderKeepsItsControlsAndSaysSo) {
    setModules({});
    expand();
    for (const NotchTab tab : {NotchTab::assistant, NotchTab::hotkeys, NotchTab::history})
        EXPECT_EQ(view().tabButton(tab), nullptr);
    EXPECT_TRUE(view().showsNoModules());
    EXPECT_EQ(view().currentContent(), nullptr);
    EXPECT_EQ(view().selectedTab(), NotchTab::assistant);
    EXPECT_TRUE(view().pinButton()->isVisibleTo(&view()));
    // Turning off the selected module moves the selection, also while collapsed.
    setModules({NotchTab::hotkeys, NotchTab::notes});
    collapse();
    view().selectTab(NotchTab::notes);
    setModules({NotchTab::hotkeys});
    EXPECT_EQ(view().selectedTab(), NotchTab::hotkeys);
}

TEST_F(NotchShellTest, ATapOnAnEmptyPlaceTogglesThePinAndControlsKeepTheirClicks) {
    setModules({NotchTab::assistant, NotchTab::notes});
    view().show();
    collapse();
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(87, 16));
    EXPECT_EQ(model.mode.value(), Mode::expandedPinned);
    expand();
    // A tap in the content area (on the placeholder) and one in the header's empty middle.
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(100, 250));
    EXPECT_EQ(model.mode.value(), Mode::collapsed);
    expand(Mode::expandedPinned);
    QTest::mouseClick(view().currentContent(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(model.mode.value(), Mode::collapsed);
    expand(Mode::expandedPinned);
    QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(270, 26));
    EXPECT_EQ(model.mode.value(), Mode::collapsed);

    expand(Mode::expandedHover);
    QTest::mouseClick(view().tabButton(NotchTab::notes), Qt::LeftButton);
    EXPECT_EQ(view().selectedTab(), NotchTab::notes);
    EXPECT_EQ(model.mode.value(), Mode::expandedHover);
    QTest::mouseClick(view().pinButton(), Qt::LeftButton);
    EXPECT_EQ(model.mode.value(), Mode::expandedPinned);  // once, not twice
    EXPECT_EQ(static_cast<QAbstractButton*>(view().pinButton())->text(), QString());
    QTest::mouseClick(view().dashboardButton(), Qt::LeftButton);
    EXPECT_EQ(dashboardRequests, 1);
    EXPECT_EQ(model.mode.value(), Mode::expandedPinned);
}

TEST_F(NotchShellTest, HoverExpandsAndCollapsesExceptWhileTheFilePickerIsOpen) {
    view();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view(), &enter);
    EXPECT_EQ(model.mode.value(), Mode::expandedHover);
    QApplication::sendEvent(&view(), &leave);
    EXPECT_EQ(model.mode.value(), Mode::collapsed);

    QApplication::sendEvent(&view(), &enter);
    view().setImportingAttachment(true);
    QApplication::sendEvent(&view(), &leave);
    EXPECT_EQ(model.mode.value(), Mode::expandedHover);
    view().setImportingAttachment(false);
    QApplication::sendEvent(&view(), &leave);
    EXPECT_EQ(model.mode.value(), Mode::collapsed);
}

TEST_F(NotchShellTest, HandleDragsRequestSizesFromTheSizeAtTheStart) {
    struct Case {
        NotchResizeEdge edge;
        QPointF move;
        std::optional<QSizeF> requested;
    };
    const Case cases[] = {
        {NotchResizeEdge::right, {30, 0}, QSizeF(660, 320)},
        {NotchResizeEdge::left, {30, 0}, QSizeF(540, 320)},
        {NotchResizeEdge::left, {-30, 7}, QSizeF(660, 320)},
        {NotchResizeEdge::bottom, {0, -50}, QSizeF(600, 270)},
        {NotchResizeEdge::bottom, {1, 1}, std::nullopt},  // under 2 points
    };
    for (const Case& c : cases) {
        expand(Mode::expandedPinned, QSize(600, 320));
        requests.clear();
        QWidget* handle = view().resizeHandle(c.edge);
        ASSERT_TRUE(handle->isVisibleTo(&view()));
        const QPointF start(handle->width() / 2.0, handle->height() / 2.0);
        sendMouse(handle, QEvent::MouseButtonPress, start);
        sendMouse(handle, QEvent::MouseMove, start + c.move / 2);
        // The model changes during the drag (the controller stores each request); the requests
        // still count from the start size.
        model.expandedSize.set(QSizeF(999, 999));
        sendMouse(handle, QEvent::MouseMove, start + c.move);
        sendMouse(handle, QEvent::MouseButtonRelease, start + c.move);
        if (c.requested) {
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests.back(), *c.requested);
        } else {
            EXPECT_TRUE(requests.empty());
        }
    }
    collapse();
    EXPECT_FALSE(view().resizeHandle(NotchResizeEdge::left)->isVisibleTo(&view()));
}

TEST_F(NotchShellTest, OpacityIsClampedInThePaintedFill) {
    expand();
    const QPoint probe(100, 250);
    for (const auto& [setting, factor] : std::vector<std::pair<double, double>>{{0.1, 0.3}, {0.6, 0.6}, {1.5, 1.0}}) {
        change([setting = setting](AppSettings& s) { s.notchIslandOpacity = setting; });
        EXPECT_DOUBLE_EQ(NotchTheme::panelOpacity(), factor);
        const QColor background = NotchTheme::currentPalette().background;
        EXPECT_NEAR(pixel(probe).alpha(), background.alpha() * factor, 2.0) << setting;
    }
    EXPECT_EQ(storage->settings().notchIslandOpacity, 1.5);  // the setting itself is left alone
}

TEST_F(NotchShellTest, ATheneChangeRecoloursTheIsland) {
    expand();
    const QPoint probe(100, 250);
    change([](AppSettings& s) { s.dashboardThemeStyle = "noir"; });
    const QColor dark = pixel(probe);
    change([](AppSettings& s) { s.dashboardThemeStyle = "lumen"; });
    const QColor light = pixel(probe);
    EXPECT_EQ(NotchTheme::currentStyle(), DashboardThemeStyle::lumen);
    EXPECT_GT(light.lightness(), dark.lightness() + 40);
    change([](AppSettings& s) { s.dashboardThemeStyle = "no such look"; });
    EXPECT_EQ(NotchTheme::currentStyle(), DashboardThemeStyle::mist);
}

TEST_F(NotchShellTest, TheBackgroundPictureShowsAndTheRestoreControlRemovesIt) {
    expand();
    int pictures = 0;
    Subscription counter = model.backgroundImage.subscribe([&](const QImage&) { ++pictures; });
    ASSERT_TRUE(storage->saveNotchBackgroundImage(pngBytes(solidImage(64, 64, QColor(220, 20, 20)))));
    ASSERT_TRUE(settle([&] { return !model.backgroundImage.value().isNull(); }));
    const QColor tinted = pixel(QPoint(100, 250));
    EXPECT_GT(tinted.red(), tinted.blue() + 30);

    // A settings change that leaves the picture alone loads nothing again.
    const int before = pictures;
    change([](AppSettings& s) { s.maxHistoryEntries = 31; });
    // Checks that no load happens: a short bounded wait in which a read on a worker would finish.
    std::this_thread::sleep_for(50ms);
    settle([] { return true; });
    EXPECT_EQ(pictures, before);

    QTest::mouseClick(view().restoreButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return model.backgroundImage.value().isNull(); }));
    EXPECT_FALSE(storage->notchBackgroundImageURL());
    EXPECT_EQ(model.mode.value(), Mode::expandedPinned);
}

TEST_F(NotchShellTest, AnUnchangedLookRepaintsNothing) {
    expand();
    view().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    settle([] { return true; });  // the first paints are done
    int paints = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++*count;
            return false;
        }
    } counter(&paints);
    view().installEventFilter(&counter);
    change([](AppSettings& s) { s.maxHistoryEntries = 44; });
    settle([] { return true; });
    // Checks that no paint happens: a short bounded wait for a late repaint, then its events run.
    std::this_thread::sleep_for(30ms);
    settle([] { return true; });
    EXPECT_EQ(paints, 0);
    change([](AppSettings& s) { s.notchIslandOpacity = 0.5; });
    EXPECT_TRUE(settle([&] { return paints > 0; }));
    view().removeEventFilter(&counter);
}

TEST_F(NotchShellTest, EveryNotchSymbolHasAGlyph) {
    const char* names[] = {
        "sparkles", "pawprint", "command.square.fill", "folder.fill", "note.text", "clock.arrow.circlepath",
        "photo.on.rectangle", "pin", "pin.fill", "arrow.clockwise", "arrow.up.forward.app.fill", "sidebar.left",
        "plus.bubble", "trash", "doc.on.doc", "globe", "safari", "doc.text", "square.and.pencil",
        "arrow.left.arrow.right", "folder", "magnifyingglass.circle", "folder.badge.plus", "doc.badge.plus",
        "magnifyingglass", "terminal", "checkmark.shield", "wrench.and.screwdriver", "doc.append", "eye",
        "photo.badge.plus", "square.stack.3d.down.forward", "doc.richtext", "bolt.horizontal.circle",
        "person.fill.questionmark", "gearshape", "tablecells", "bolt.circle", "arrow.clockwise.circle",
        "arrow.uturn.left.circle", "pause.circle", "shuffle", "arrow.left.and.right", "hare.fill", "display",
        "arrow.down.circle", "xmark.circle.fill", "person.2.wave.2", "person.2.wave.2.fill", "paperclip",
        "paperplane.fill", "arrow.triangle.2.circlepath", "tray.and.arrow.down", "text.bubble",
    };
    for (const char* name : names) EXPECT_TRUE(hasSymbolGlyph(name)) << name;
}

TEST_F(NotchShellTest, TheShadowDarkensTheCutAwayCornersAndASpringBuildsFewSprites) {
    expand();
    ShadowCache& shadows = ShadowCache::shared();
    shadows.clear();
    const std::size_t before = shadows.builds();
    // The panel passes every size between collapsed and open, and back, a frame painted at each:
    // the blur and corner radius follow it continuously.
    std::set<double> blurs;
    const auto springOpenAndShut = [&] {
        for (const bool opening : {true, false}) {
            for (int step = 0; step <= 288; ++step) {
                const int grown = opening ? step : 288 - step;  // 32 … 320 points high
                view().resize(static_cast<int>(std::lround(175 + (540 - 175) * grown / 288.0)), 32 + grown);
                blurs.insert(mix(NotchIslandView::kCollapsedShadowRadius, NotchIslandView::kExpandedShadowRadius,
                                 view().expansionProgress()));
                (void)renderTransparent(view());
            }
        }
    };
    springOpenAndShut();
    const std::size_t built = shadows.builds() - before;
    EXPECT_GT(blurs.size(), 200u) << "the blur passed through many values";
    // It is painted in whole points: 13 blurs and 8 corner radii, one sprite for each pair the
    // spring passes (at most 20), never one per frame.
    EXPECT_GE(built, 2u);
    EXPECT_LE(built, 20u);
    springOpenAndShut();
    EXPECT_EQ(shadows.builds() - before, built) << "a second spring finds every sprite made";

    // Open, the shadow shows in the cut-away corners below the island, in black.
    view().resize(540, 320);
    const QImage open = renderTransparent(view());
    const QColor corner = open.pixelColor(1, 318);
    EXPECT_GT(corner.alpha(), 8);
    EXPECT_EQ(corner.red() + corner.green() + corner.blue(), 0);
}

TEST_F(NotchShellTest, Screenshots) {
    NotchIslandWindowController controller(context());
    controller.setNotchIslandVisible(true);
    NotchIslandView& shell = *controller.view();
    QWidget& panel = *shell.window();
    const auto settleSpring = [&] {
        loop.advance(500ms);
        settle([] { return true; });
    };
    saveScreenshot(panel, "notch-collapsed");
    controller.model().setHovering(true);
    settleSpring();
    saveScreenshot(panel, "notch-hover-expanded");
    controller.model().togglePin();
    controller.model().togglePin();
    controller.model().togglePin();
    settleSpring();
    EXPECT_EQ(controller.model().mode.value(), Mode::expandedPinned);
    saveScreenshot(panel, "notch-pinned");
    change([](AppSettings& s) { s.dashboardThemeStyle = "lumen"; });
    saveScreenshot(panel, "notch-light-lumen");
    change([](AppSettings& s) { s.dashboardThemeStyle = "noir"; });
    saveScreenshot(panel, "notch-dark-noir");
    QImage picture(300, 200, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 300, 200);
    gradient.setColorAt(0, QColor(40, 120, 220));
    gradient.setColorAt(1, QColor(240, 140, 60));
    painter.fillRect(picture.rect(), gradient);
    painter.end();
    ASSERT_TRUE(storage->saveNotchBackgroundImage(pngBytes(picture)));
    ASSERT_TRUE(settle([&] { return !controller.model().backgroundImage.value().isNull(); }));
    saveScreenshot(panel, "notch-background-picture");
    setModules({});
    saveScreenshot(panel, "notch-no-modules");
}

}  // namespace
}  // namespace corvanta
