#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Kit/Views/KitAccessibility.h"
#include "Showcase/Views/FeatureShowcaseView.h"
#include "support/DashboardFixture.h"
#include "support/PixelChecks.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::showcase {
namespace {

using namespace std::chrono_literals;
using corvanta::testing::colorDistance;
using corvanta::testing::saveScreenshot;

const char* kindName(DemoKind kind) {
    switch (kind) {
    case DemoKind::clone: return "clone";
    case DemoKind::toolbox: return "toolbox";
    case DemoKind::imageEdit: return "image-edit";
    case DemoKind::replace: return "replace";
    case DemoKind::voice: return "voice";
    case DemoKind::dictation: return "dictation";
    case DemoKind::agentic: return "agentic";
    case DemoKind::cowork: return "cowork";
    case DemoKind::notes: return "notes";
    }
    return "?";
}

// A tour window over a storage manager on the manual loop, in the mist look and English.
class ShowcaseViewTest : public ::testing::Test {
protected:
    void SetUp() override { corvanta::testing::ensureWidgetApplication(); }
    void TearDown() override {
        view.reset();
        setCurrentPalette(ShowcasePalette::palette(ShowcaseTheme::mist));
    }

    FeatureShowcaseView& open(FeatureShowcaseView::Options options, QSize size = QSize(860, 520)) {
        view = std::make_unique<FeatureShowcaseView>(fixture.storage, fixture.loop, options);
        view->resize(size);
        view->show();
        QApplication::processEvents();
        return *view;
    }
    static FeatureShowcaseView::Options still() { return {true, false, true}; }
    static FeatureShowcaseView::Options moving() { return {true, false, false}; }

    FeatureRow* row(int id) const { return view->sidebar()->rows().at(static_cast<std::size_t>(id)); }
    DemoSceneView* scene() const { return view->stage()->sceneHost()->scene(); }
    void click(int id) {
        QTest::mouseClick(row(id), Qt::LeftButton, {}, row(id)->rect().center());
        QApplication::processEvents();
    }

    corvanta::testing::DashboardFixture fixture;
    std::unique_ptr<FeatureShowcaseView> view;
};

TEST_F(ShowcaseViewTest, NeverLaysOutBelowItsMinimumAndTheSidebarKeepsItsWidth) {
    FeatureShowcaseView& tour = open(still(), QSize(400, 300));
    EXPECT_GE(tour.width(), 820);
    EXPECT_GE(tour.height(), 500);
    // Nothing inside asks for more: however tall a scene, the window can be 820 × 500.
    for (const DemoFeature& feature : features()) {
        click(feature.id);
        EXPECT_LE(tour.layout()->minimumSize().width(), 820) << kindName(feature.kind);
        EXPECT_LE(tour.layout()->minimumSize().height(), 500) << kindName(feature.kind);
    }

    tour.resize(1600, 1000);
    QApplication::processEvents();
    EXPECT_EQ(tour.sidebar()->width(), ShowcaseSidebar::kWidth);
    EXPECT_EQ(tour.sidebar()->height(), 1000 - 44);
    EXPECT_EQ(tour.stage()->geometry().left(), 22 + 300 + 18);
    EXPECT_EQ(tour.stage()->geometry().right(), 1600 - 22 - 1);

    // At the smallest size the rows do not fit: the sidebar scrolls instead of growing.
    tour.resize(820, 500);
    QApplication::processEvents();
    EXPECT_EQ(tour.sidebar()->width(), ShowcaseSidebar::kWidth);
    EXPECT_GT(tour.sidebar()->scrollArea()->verticalScrollBar()->maximum(), 0);
}

TEST_F(ShowcaseViewTest, RowsAreNumberedAndTheSelectedOneStandsOut) {
    FeatureShowcaseView& tour = open(still(), QSize(1000, 900));
    std::vector<std::string> numbers;
    for (FeatureRow* featureRow : tour.sidebar()->rows()) numbers.push_back(featureRow->numberText().toStdString());
    EXPECT_EQ(numbers, (std::vector<std::string>{"01", "02", "03", "04", "05", "06", "07", "08", "09"}));
    EXPECT_TRUE(row(0)->isSelectedRow());
    EXPECT_FALSE(row(1)->isSelectedRow());
    EXPECT_FALSE(tour.sidebar()->showsAutoCyclingLine()) << "the sidebar never moves";
    // Assistive tools read the rows as page tabs named by their features, the shown one selected.
    for (const int id : {0, 1}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row(id));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::PageTab);
        EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(face->state().selected, id == 0);
    }

    const QImage image = saveScreenshot(tour, "showcase-rows");
    const ShowcasePalette mist = ShowcasePalette::palette(ShowcaseTheme::mist);
    // Inside the selected row, right of its texts: the soft selection fill.
    const QPoint selectedFill = row(0)->mapTo(&tour, QPoint(row(0)->width() - 14, row(0)->height() - 6));
    EXPECT_LE(colorDistance(image.pixelColor(selectedFill), mist.selectionSoft), 6);
    const QPoint plainFill = row(1)->mapTo(&tour, QPoint(row(1)->width() - 14, row(1)->height() - 6));
    EXPECT_GT(colorDistance(image.pixelColor(plainFill), mist.selectionSoft), 6);
    // The selected number is drawn in accentInk: some of its pixels are close to it.
    const QRect number(row(0)->mapTo(&tour, QPoint(10, 10)), QSize(20, 14));
    EXPECT_GT(corvanta::testing::pixelsNear(image, number, mist.accentInk, 60), 0);
    const QRect otherNumber(row(1)->mapTo(&tour, QPoint(10, 10)), QSize(20, 14));
    EXPECT_EQ(corvanta::testing::pixelsNear(image, otherNumber, mist.accentInk, 30), 0);
}

// Tab walks the tour's controls, each named for assistive tools and ringed while the keyboard holds
// it; the list's scroll area, which has nothing to operate and draws no ring, is not one of them.
TEST_F(ShowcaseViewTest, EveryTabStopHasANameAndShowsTheRing) {
    FeatureShowcaseView& tour = open(still());
    QApplication::setActiveWindow(&tour);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tour));
    row(0)->clearFocus();  // it may hold the focus the window gave it
    row(0)->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> reached;
    for (QWidget* focused = QApplication::focusWidget(); focused != nullptr && reached.size() < 60;) {
        if (std::find(reached.begin(), reached.end(), focused) != reached.end()) break;
        reached.push_back(focused);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focused);
        ASSERT_NE(face, nullptr);
        const std::string name = face->text(QAccessible::Name).toStdString();
        SCOPED_TRACE(std::string(focused->metaObject()->className()) + " \"" + name + "\"");
        EXPECT_FALSE(name.empty()) << "a stop without a name";
        EXPECT_TRUE(corvanta::hasKeyboardFocus(*focused)) << "a stop without a ring";
        EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(focused), nullptr);
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
    }
    for (FeatureRow* featureRow : tour.sidebar()->rows()) {
        EXPECT_NE(std::find(reached.begin(), reached.end(), featureRow), reached.end()) << "a row Tab never reaches";
    }
}

// Every scene in the light look and a dark one; a click on a row shows its scene.
TEST_F(ShowcaseViewTest, EachSceneInMistAndGraphite) {
    for (const char* look : {"mist", "graphite"}) {
        fixture.change([look](AppSettings& settings) { settings.dashboardThemeStyle = look; });
        FeatureShowcaseView& tour = open(still(), QSize(1000, 720));
        for (const DemoFeature& feature : features()) {
            click(feature.id);
            ASSERT_EQ(tour.selection(), feature.id);
            ASSERT_NE(scene(), nullptr);
            EXPECT_EQ(scene()->kind(), feature.kind);
            EXPECT_TRUE(row(feature.id)->isSelectedRow());
            const QImage image = saveScreenshot(tour, std::string("showcase-") + kindName(feature.kind) + "-" + look);
            // The stage is painted in the look's stage colour over its background.
            const QPoint inside = tour.stage()->mapTo(&tour, QPoint(tour.stage()->width() - 30, 10));
            const QColor stage = ShowcasePalette::palette(themeForDashboardStyle(look)).stage;
            EXPECT_LE(colorDistance(image.pixelColor(inside), stage), 90) << kindName(feature.kind);
        }
        view.reset();
    }
}

// With motion off nothing moves: scenes rest in their first state, no timer is pending, and two
// renders far apart in time are the same picture.
TEST_F(ShowcaseViewTest, MotionOffIsCompletelyStill) {
    FeatureShowcaseView& tour = open(still());
    for (const DemoFeature& feature : features()) {
        click(feature.id);
        const QImage before = tour.grab().toImage();
        fixture.loop.advance(7s);
        QApplication::processEvents();
        const QImage after = tour.grab().toImage();
        EXPECT_EQ(before, after) << kindName(feature.kind);
        EXPECT_FALSE(tour.frameClock().isRunning());
        EXPECT_FALSE(tour.tour().autoAdvanceTimerActive());
        EXPECT_EQ(fixture.loop.pendingCount(), 0u) << kindName(feature.kind);

        for (DemoCard* card : scene()->findChildren<DemoCard*>()) {
            if (card->isHighlighted()) {
                EXPECT_DOUBLE_EQ(card->strokeOpacity(), 0.3);
            }
        }
        for (AutoCycleText* text : scene()->findChildren<AutoCycleText*>()) {
            EXPECT_EQ(text->index(), 0u);
            EXPECT_DOUBLE_EQ(text->caretOpacity(), 0.2);
            EXPECT_FALSE(text->timerActive());
        }
        for (ProcessingDots* dots : scene()->findChildren<ProcessingDots*>()) {
            EXPECT_DOUBLE_EQ(dots->dotScale(2), 0.6);
        }
        for (VoiceWaveformView* wave : scene()->findChildren<VoiceWaveformView*>()) {
            for (int bar = 0; bar < 5; ++bar) EXPECT_DOUBLE_EQ(wave->barHeight(bar), 6);
        }
        for (DemoListRow* listRow : scene()->findChildren<DemoListRow*>()) {
            EXPECT_FALSE(listRow->showsSparkles());
        }
        for (FloatingToolboxGroup* group : scene()->findChildren<FloatingToolboxGroup*>()) {
            EXPECT_EQ(group->toolboxOffset(), QPointF(6, 0));
        }
    }
    EXPECT_EQ(tour.selection(), 8) << "no auto-advance";
}

// With motion the scenes breathe on the frame clock, which stops with the window hidden.
TEST_F(ShowcaseViewTest, WithMotionTheFrameClockFollowsTheWindow) {
    FeatureShowcaseView& tour = open(moving());
    EXPECT_TRUE(tour.frameClock().isRunning());
    click(1);  // the toolbox scene
    fixture.loop.advance(1100ms);  // the toolbox half way up, the summary's glow past its top
    auto* group = scene()->findChild<FloatingToolboxGroup*>();
    ASSERT_NE(group, nullptr);
    EXPECT_NEAR(group->toolboxOffset().y(), 0, 1e-6);
    fixture.loop.advance(1100ms);
    EXPECT_NEAR(group->toolboxOffset().y(), -10, 1e-6);
    bool breathing = false;
    for (DemoCard* card : scene()->findChildren<DemoCard*>()) breathing = breathing || card->strokeOpacity() > 0.3;
    EXPECT_TRUE(breathing);

    const std::size_t frames = tour.frameClock().frames();
    tour.hide();
    EXPECT_FALSE(tour.frameClock().isRunning());
    fixture.loop.advance(2s);
    EXPECT_EQ(tour.frameClock().frames(), frames);
    tour.show();
    QApplication::processEvents();
    EXPECT_TRUE(tour.frameClock().isRunning());
    fixture.loop.advance(100ms);
    EXPECT_GT(tour.frameClock().frames(), frames);
    EXPECT_FALSE(tour.tour().autoAdvanceTimerActive()) << "the host never lets the tour advance";
}

TEST_F(ShowcaseViewTest, TheBackgroundIsDrawnOncePerSizeAndLook) {
    FeatureShowcaseView& tour = open(moving());
    for (int frame = 0; frame < 30; ++frame) {
        fixture.loop.advance(33ms);
        (void)tour.grab();
    }
    EXPECT_EQ(tour.backgroundBuilds(), 1u);
    tour.resize(900, 600);
    (void)tour.grab();
    (void)tour.grab();
    EXPECT_EQ(tour.backgroundBuilds(), 2u);
}

TEST_F(ShowcaseViewTest, AThemeChangeRepaintsInTheNewLookWithoutRestartingTheScene) {
    FeatureShowcaseView& tour = open(moving());
    const DemoSceneView* before = scene();
    fixture.loop.advance(2600ms);
    const QImage mist = tour.grab().toImage();
    const ShowcasePalette ocean = ShowcasePalette::palette(ShowcaseTheme::ocean);
    EXPECT_GT(colorDistance(mist.pixelColor(2, 2), ocean.backgroundTop), 100);

    fixture.change([](AppSettings& settings) { settings.dashboardThemeStyle = "ocean"; });
    EXPECT_EQ(tour.theme(), ShowcaseTheme::ocean);
    EXPECT_EQ(currentPalette(), ocean);
    const QImage repainted = saveScreenshot(tour, "showcase-theme-change-ocean");
    EXPECT_LE(colorDistance(repainted.pixelColor(2, 2), ocean.backgroundTop), 12);
    EXPECT_EQ(scene(), before);
    EXPECT_EQ(scene()->findChild<AutoCycleText*>()->index(), 1u) << "the scene went on where it was";

    fixture.change([](AppSettings& settings) { settings.dashboardThemeStyle = "noir"; });
    EXPECT_EQ(tour.theme(), ShowcaseTheme::mist);
}

// A scene shown again starts afresh: its cycling text is back at the first sample.
TEST_F(ShowcaseViewTest, ReturningToASceneRestartsItsCyclingText) {
    open(moving());
    auto* text = scene()->findChild<AutoCycleText*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->timerActive());
    fixture.loop.advance(2600ms);
    EXPECT_EQ(text->index(), 1u);
    fixture.loop.advance(2600ms);
    EXPECT_EQ(text->currentText(), QStringLiteral("Write a launch post in the voice of Nora"));

    click(2);
    EXPECT_EQ(scene()->kind(), DemoKind::imageEdit);
    click(0);
    auto* fresh = scene()->findChild<AutoCycleText*>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->index(), 0u);
    EXPECT_EQ(fresh->currentText(), QStringLiteral("https://notes.example.com/nora"));
    // Picking the shown feature again keeps its scene.
    const DemoSceneView* shown = scene();
    click(0);
    EXPECT_EQ(scene(), shown);
}

// The workspace scene names its agent in the interface language of the moment it is drawn.
TEST_F(ShowcaseViewTest, TheAgentLabelFollowsTheInterfaceLanguage) {
    open(still());
    click(7);
    auto agentTexts = [&] {
        int count = 0;
        for (ShowcaseText* text : scene()->findChildren<ShowcaseText*>())
            if (text->text() == QString::fromStdString(agentLabel(uitext::currentLanguage()))) ++count;
        return count;
    };
    EXPECT_EQ(agentTexts(), 2);
    fixture.change([](AppSettings& settings) { settings.appLanguage = "zh-Hant"; });
    EXPECT_EQ(agentTexts(), 2);
    saveScreenshot(*view, "showcase-cowork-zh-hant");
    EXPECT_EQ(row(0)->accessibleName().toStdString(), uitext::roleManagement());
}

// The tour is a window named by its title to assistive tools, and Escape closes it wherever its
// focus is.
TEST_F(ShowcaseViewTest, TheTourIsANamedWindowThatEscapeCloses) {
    open(still());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Window);
    EXPECT_EQ(face->text(QAccessible::Name).toStdString(), uitext::featureDemo());
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
}

}  // namespace
}  // namespace corvanta::showcase
