#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

#include "TextSelection/ToolboxFixture.h"
#include "TextSelection/ToolboxViewRules.h"
#include "TextSelection/Views/SelectionActionButton.h"
#include "TextSelection/Views/TextSelectionPanel.h"
#include "ToolboxViewFixture.h"

namespace corvanta::testing {
namespace {

// ---- The controller's sizing of the panel from the card's measured size ----

enum class State { compact, answer, error, processing };

struct SizingRow {
    const char* name;
    State state;
    std::vector<QSizeF> measured;  // in order, after the panel was placed
    QSizeF expected;               // the panel's content size afterwards
    bool placedAgain;              // the last measurement resized and re-placed the panel
};

void PrintTo(const SizingRow& row, std::ostream* out) { *out << row.name; }

class PanelSizingTest : public ToolboxFixture, public ::testing::WithParamInterface<SizingRow> {};

TEST_P(PanelSizingTest, ResizesByStateAndIgnoresEmptyOrTinyChanges) {
    const SizingRow& row = GetParam();
    capture->text = "size me";
    start();
    loop.advance(600ms);
    ASSERT_EQ(controller->currentSelectionText(), "size me");
    switch (row.state) {
    case State::compact: break;
    case State::answer: model.responseText.set("An answer"); break;
    case State::error: model.errorText.set("Boom"); break;
    case State::processing: model.isProcessing.set(true); break;
    }
    const QSizeF before = panel->size();
    for (std::size_t i = 0; i + 1 < row.measured.size(); ++i) panel->measure(row.measured[i]);
    // Moved aside by hand: a re-placement puts the panel back at its locked origin.
    const QPointF locked = panel->origin();
    panel->moveTo(locked + QPointF(40, 40));
    panel->measure(row.measured.back());
    EXPECT_EQ(panel->size(), row.expected.isEmpty() ? before : row.expected);
    EXPECT_EQ(panel->origin(), row.placedAgain ? locked : locked + QPointF(40, 40));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PanelSizingTest,
    ::testing::Values(
        SizingRow{"compactCappedWidth", State::compact, {QSizeF(400, 80)}, QSizeF(320, 80), true},
        SizingRow{"compactRoundedUp", State::compact, {QSizeF(250.2, 90.1)}, QSizeF(251, 91), true},
        SizingRow{"compactCappedHeight", State::compact, {QSizeF(100, 500)}, QSizeF(100, 210), true},
        SizingRow{"zero", State::compact, {QSizeF(0, 0)}, QSizeF(), false},
        SizingRow{"zeroWidth", State::compact, {QSizeF(0, 90)}, QSizeF(), false},
        SizingRow{"negativeHeight", State::compact, {QSizeF(120, -4)}, QSizeF(), false},
        SizingRow{"answerIsFull", State::answer, {QSizeF(400, 80)}, QSizeF(320, 210), true},
        SizingRow{"errorIsFull", State::error, {QSizeF(116, 40)}, QSizeF(320, 210), true},
        SizingRow{"processingIsFull", State::processing, {QSizeF(116, 40)}, QSizeF(320, 210), true},
        SizingRow{"sameAfterRounding", State::compact, {QSizeF(251, 91), QSizeF(250.5, 90.5)}, QSizeF(251, 91),
                  false},
        SizingRow{"fullStaysFull", State::answer, {QSizeF(116, 40), QSizeF(300, 200)}, QSizeF(320, 210), false},
        SizingRow{"oneMorePoint", State::compact, {QSizeF(251, 91), QSizeF(252, 91)}, QSizeF(252, 91), true}),
    [](const ::testing::TestParamInfo<SizingRow>& info) { return std::string(info.param.name); });

class PanelMoveTest : public ToolboxFixture {};

TEST_F(PanelMoveTest, ADraggedPanelStaysWhereTheUserPutItWhenItGrows) {
    capture->text = "drag me";
    start();
    loop.advance(600ms);
    ASSERT_EQ(controller->currentSelectionText(), "drag me");
    panel->measure(QSizeF(218, 60));
    panel->dragTo(QPointF(500, 400));
    // The answer grows the panel; the re-placement keeps the dragged origin (re-clamped).
    model.responseText.set("An answer");
    panel->measure(QSizeF(218, 60));
    EXPECT_EQ(panel->size(), QSizeF(320, 210));
    EXPECT_EQ(panel->origin(), QPointF(500, 400));
    // Dragged past the screen's edge, the next re-placement brings it back inside.
    panel->dragTo(QPointF(1900, 400));
    model.responseText.set("");
    panel->measure(QSizeF(218, 60));
    EXPECT_EQ(panel->origin(), QPointF(1920 - 12 - 218, 400));
}

// ---- The real panel ----

// The toolbox over fakes with its real window (offscreen).
class ToolboxPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureWidgetApplication(); }

    // A tiny stand-in for the controller's sizing: compact panels take the measured size (at most
    // the full size), the others the full size.
    void buildPanel(bool compositing) {
        panel = std::make_unique<TextSelectionPanel>([compositing] { return compositing; });
        SelectionPanelHost::Callbacks callbacks;
        callbacks.action = [this](const TextSelectionAction& action) { tapped.push_back(action.id()); };
        callbacks.close = [this] { panel->hide(); };
        callbacks.moved = [this](QPointF origin) { movedTo = origin; };
        callbacks.sizeChanged = [this](QSizeF size) {
            panel->resize(isToolboxCompact(model) ? size.boundedTo(QSizeF(320, 210)) : QSizeF(320, 210));
        };
        panel->build(model, std::move(callbacks), QSizeF(320, 210));
        panel->moveTo(QPointF(200, 150));
    }

    TextSelectionModel model;
    std::unique_ptr<TextSelectionPanel> panel;
    std::vector<std::string> tapped;
    std::optional<QPointF> movedTo;
};

TEST_F(ToolboxPanelTest, TheWindowHoldsTheCardInItsShadowMarginAndFollowsTheContentSize) {
    buildPanel(true);
    TextSelectionPanelWindow* window = panel->window();
    ASSERT_NE(window, nullptr);
    const Qt::WindowFlags flags = window->windowFlags();
    for (const Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                      Qt::WindowDoesNotAcceptFocus, Qt::X11BypassWindowManagerHint}) {
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    }
    EXPECT_FALSE(flags.testFlag(Qt::WindowTransparentForInput)) << "the toolbox takes clicks";
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(window->isVisible()) << "built hidden";

    model.availableActions.set(presets(2));
    panel->show();
    settle();
    EXPECT_EQ(panel->size(), QSizeF(218, panel->view()->measuredSize().height()));
    EXPECT_EQ(panel->view()->geometry(), QRect(QPoint(8, 4), QSize(218, panel->view()->height())));
    EXPECT_EQ(window->geometry(), QRect(200 - 8, 150 - 4, 218 + 16, panel->view()->height() + 18));
    EXPECT_EQ(window->contentOrigin(), QPoint(200, 150));
    EXPECT_FALSE(window->isMasked());

    // Building again changes nothing: there is one window for the life of the program.
    TextSelectionPanelWindow* first = panel->window();
    panel->build(model, {}, QSizeF(10, 10));
    EXPECT_EQ(panel->window(), first);

    panel->hide();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ToolboxPanelTest, WithoutACompositorTheWindowIsMaskedToTheOpaqueCard) {
    buildPanel(false);
    model.availableActions.set(presets(1));
    panel->show();
    settle();
    TextSelectionPanelWindow* window = panel->window();
    EXPECT_TRUE(window->isMasked());
    EXPECT_TRUE(panel->view()->opaqueMaterial());
    EXPECT_EQ(panel->view()->materialColor().alpha(), 255);
    const QRect card = panel->view()->geometry();
    EXPECT_TRUE(window->mask().contains(card.center()));
    EXPECT_FALSE(window->mask().contains(QPoint(0, 0))) << "the shadow margin is cut away";
    EXPECT_FALSE(window->mask().contains(card.topLeft())) << "and the rounded corners";

    // The shown panel grows for an answer and shrinks back: the mask follows the card each time.
    for (const char* answer : {"An answer", ""}) {
        SCOPED_TRACE(*answer ? "grown" : "shrunk");
        model.responseText.set(answer);
        settle();
        const QRect now = panel->view()->geometry();
        EXPECT_EQ(now.size(), *answer ? QSize(320, 210) : card.size());
        const QRegion mask = window->mask();
        EXPECT_TRUE(mask.contains(now.bottomRight() - QPoint(16, 16))) << "the card's far corner is shown";
        EXPECT_TRUE(mask.contains(now.center()));
        EXPECT_FALSE(mask.contains(QPoint(window->width() - 2, window->height() - 2))) << "the margin is cut away";
        EXPECT_FALSE(mask.contains(now.bottomRight())) << "and the rounded corner";
    }
}

TEST_F(ToolboxPanelTest, DraggingTheBackgroundMovesThePanel) {
    buildPanel(true);
    model.availableActions.set(presets(3));
    panel->show();
    settle();
    TextSelectionView* card = panel->view();
    const QPoint before = panel->window()->pos();
    // A press in the card's top padding reaches the window, which moves with the pointer.
    const QPoint start(40, 6);
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(30, 25)), card->mapToGlobal(QPointF(start + QPoint(30, 25))),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(card, &move);
    QTest::mouseRelease(card, Qt::LeftButton, {}, start + QPoint(30, 25));
    EXPECT_EQ(panel->window()->pos(), before + QPoint(30, 25));
    EXPECT_EQ(movedTo, QPointF(panel->window()->contentOrigin())) << "the controller learns where the card went";
    EXPECT_TRUE(tapped.empty());
}

TEST_F(ToolboxPanelTest, TheAnswerIsSelectedByADragThatLeavesThePanelInPlaceAndCopiedThroughItsMenu) {
    buildPanel(true);
    model.availableActions.set(presets(2));
    model.responseText.set("Copy <b>this</b> answer\nand its second line");
    panel->show();
    settle();
    QLabel* answer = panel->view()->answerLabel();
    ASSERT_TRUE(answer->isVisible());
    const QPoint windowBefore = panel->window()->pos();

    // A left drag across the first line selects it; the label keeps the press, so the window does
    // not follow the pointer.
    const QFontMetrics metrics(answer->font());
    const int y = answer->contentsRect().top() + metrics.height() / 2;
    const QPoint from(1, y);
    const QPoint to(metrics.horizontalAdvance(QStringLiteral("Copy <b>this</b> answer")) + 4, y);
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), answer->mapToGlobal(QPointF(at)), button, held, {});
        QCoreApplication::sendEvent(answer, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(answer->selectedText(), QStringLiteral("Copy <b>this</b> answer"));
    EXPECT_EQ(panel->window()->pos(), windowBefore) << "selecting is no drag of the panel";
    EXPECT_FALSE(movedTo);

    // The keyboard's copy never reaches the panel: the answer's context menu copies instead.
    const auto openMenu = [&]() -> QMenu* {
        QContextMenuEvent event(QContextMenuEvent::Mouse, from, answer->mapToGlobal(from));
        QCoreApplication::sendEvent(answer, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    const auto entry = [](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr) << "the answer has a context menu";
    ASSERT_NE(entry(menu, "Copy"), nullptr);
    EXPECT_TRUE(entry(menu, "Copy")->isEnabled());
    entry(menu, "Copy")->trigger();
    menu->close();
    settle();
    EXPECT_EQ(clipboard->text(), QStringLiteral("Copy <b>this</b> answer"));

    // Select All takes every line, and the copy keeps the line break.
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(entry(menu, "Select All"), nullptr);
    entry(menu, "Select All")->trigger();
    menu->close();
    settle();
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    entry(menu, "Copy")->trigger();
    menu->close();
    settle();
    EXPECT_EQ(clipboard->text(), QStringLiteral("Copy <b>this</b> answer\nand its second line"));
    EXPECT_TRUE(panel->window()->isVisible());

    // A new answer drops the selection: nothing to copy until the mouse selects again. The menu
    // speaks the interface's language.
    model.isEnglish.set(false);
    model.usesTraditionalChinese.set(true);
    model.responseText.set("另一个回答");
    settle();
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(entry(menu, QStringLiteral("複製")), nullptr);
    EXPECT_FALSE(entry(menu, QStringLiteral("複製"))->isEnabled());
    EXPECT_NE(entry(menu, QStringLiteral("全選")), nullptr);
    menu->close();
    settle();
}

// Screenshots of the panel in its four looks, over a light and a dark desktop.
TEST_F(ToolboxPanelTest, Screenshots) {
    struct Look {
        const char* name;
        std::function<void(TextSelectionModel&)> apply;
        bool compact;
    };
    const std::vector<Look> looks = {
        {"compact", [](TextSelectionModel&) {}, true},
        {"processing",
         [](TextSelectionModel& m) {
             m.isProcessing.set(true);
             m.lastActionLabel.set("Explain");
         },
         false},
        {"answer",
         [](TextSelectionModel& m) {
             m.responseText.set(
                 "A floating toolbox is a small card that appears beside selected text. It offers a few actions, "
                 "shows progress while one runs, and then the answer, which can be selected and copied through "
                 "the context menu. Long answers scroll inside the card.");
             m.clipboardNotice.set("Response copied to clipboard.");
             m.lastActionLabel.set("Explain");
         },
         false},
        {"error",
         [](TextSelectionModel& m) {
             m.errorText.set("The provider did not answer. Check the network and try again.");
             m.lastActionLabel.set("Rewrite");
         },
         false},
    };
    for (const bool dark : {false, true}) {
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.name) + (dark ? " dark" : " light"));
            model.isProcessing.set(false);
            model.responseText.set("");
            model.errorText.set(std::nullopt);
            model.clipboardNotice.set(std::nullopt);
            model.lastActionLabel.set(std::nullopt);
            model.panelOpacity.set(0.6);
            buildPanel(true);
            panel->window()->setPalette(toolboxPalette(dark));
            model.availableActions.set(
                {TextSelectionAction::preset(Preset::explain), TextSelectionAction::preset(Preset::rewrite),
                 TextSelectionAction::preset(Preset::translate), TextSelectionAction::preset(Preset::reply),
                 TextSelectionAction::custom({"t", "Summarize", "📝", "p", {}, false})});
            look.apply(model);
            panel->show();
            settle();
            TextSelectionView* card = panel->view();
            if (look.compact) {
                EXPECT_EQ(card->size(), card->measuredSize());
                EXPECT_EQ(card->width(), 320);
            } else {
                EXPECT_EQ(card->size(), QSize(320, 210));
            }
            // Every visible part lies inside the card.
            for (const QWidget* part : card->findChildren<QWidget*>()) {
                if (!part->isVisible() || part->parentWidget() != card) continue;
                EXPECT_TRUE(card->rect().contains(part->geometry()))
                    << part->metaObject()->className() << " " << part->geometry().x() << "," << part->geometry().y() << " "
                    << part->width() << "x" << part->height() << " in " << card->width() << "x" << card->height();
            }
            if (card->answerArea()->isVisible()) {
                EXPECT_GT(card->answerArea()->verticalScrollBar()->maximum(), 0) << "a long answer scrolls in the card";
            }
            if (!look.compact && look.name != std::string("processing")) {
                const QWidget* status = card->answerArea()->isVisible() ? static_cast<QWidget*>(card->answerArea())
                                                                        : card->errorLabel();
                EXPECT_GE(status->geometry().top(), card->actionGrid()->geometry().bottom()) << "below the grid";
            }
            Backdrop backdrop(*panel->window(), dark);
            const QImage image =
                saveScreenshot(backdrop, std::string("toolbox-") + look.name + (dark ? "-dark" : "-light"));
            // The card's material lies over the desktop: inside the card the picture differs from
            // the bare desktop beside it.
            const QPoint inCard = QPoint(16, 16) + card->geometry().topLeft() + QPoint(card->width() - 30, 8);
            const QPoint outside(2, 2);
            EXPECT_NE(image.pixel(inCard), image.pixel(outside));
            panel.reset();
        }
    }
}

}  // namespace
}  // namespace corvanta::testing
