#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Input/InputStateMachineFixture.h"
#include "Input/Views/InputHudController.h"
#include "Input/Views/InputHudView.h"
#include "InputViews/ViewTestSupport.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

class RecordingIcon : public StatusIconSink {
public:
    std::vector<std::string> symbols;
    void setStatusSymbol(const std::string& symbolName) override { symbols.push_back(symbolName); }
    std::string last() const { return symbols.empty() ? "" : symbols.back(); }
};

const QRectF kMainScreen(0, 0, 1920, 1080);
const QRectF kSecondScreen(1920, 0, 1280, 1024);

class InputHudControllerTest : public HudTest {
protected:
    InputHudControllerTest() {
        controller->setStatusIconSink(&icon);
        loop.runUntilIdle();
    }

    void enter(InputState state, std::optional<InputTrigger> trigger = std::nullopt) {
        model->enter(std::move(state), trigger);
        loop.runUntilIdle();
    }
    void setRefining(bool refining) {
        model->refining.set(refining);
        loop.runUntilIdle();
    }
    void setScale(double scale) {
        setSettings([scale](AppSettings& s) { s.inputHudScale = scale; });
        loop.runUntilIdle();
    }
    bool shown() const { return controller->isPanelShown(); }
    QRectF frame() const { return controller->panelFrame(); }

    std::optional<QRectF> screen = kMainScreen;
    RecordingIcon icon;
    std::unique_ptr<InputHudController> controller =
        std::make_unique<InputHudController>(loop, model, storage, [this] { return screen; });
};

TEST_F(InputHudControllerTest, PanelIsMadeOnTheNextLoopTurnHiddenAtIdle) {
    ManualMainLoop otherLoop;
    InputHudController fresh(otherLoop, model, storage, [this] { return screen; });
    EXPECT_EQ(fresh.panel(), nullptr);
    otherLoop.runUntilIdle();
    ASSERT_NE(fresh.panel(), nullptr);
    EXPECT_FALSE(fresh.isPanelShown());
    EXPECT_EQ(fresh.panelFrame().size(), QSizeF(384, 70));
    const Qt::WindowFlags flags = fresh.panel()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));

    EXPECT_EQ(icon.last(), "key.fill");
}

TEST_F(InputHudControllerTest, SizeFollowsTheScaleClampAndTheVoiceHeight) {
    struct Case {
        double scale;
        InputState state;
        std::optional<InputTrigger> trigger;
        QSizeF expected;
    };
    const Case cases[] = {
        {1.0, InputState::listening(), InputTrigger::text, {384, 70}},
        {1.0, InputState::listeningVoice(), InputTrigger::voiceDictation, {384, 86}},
        {0.5, InputState::listening(), InputTrigger::text, {384 * 0.6, 70 * 0.6}},
        {0.6, InputState::listening(), InputTrigger::text, {384 * 0.6, 70 * 0.6}},
        {2.0, InputState::listening(), InputTrigger::text, {384 * 1.6, 70 * 1.6}},
        {1.6, InputState::listeningVoice(), InputTrigger::voiceDictation, {384 * 1.6, 86 * 1.6}},
        {1.25, InputState::processing(), InputTrigger::text, {480, 87.5}},
    };
    for (const Case& c : cases) {
        setScale(c.scale);
        enter(c.state, c.trigger);
        EXPECT_EQ(frame().size(), c.expected) << c.scale;
        const QSize window = controller->panel()->size();
        EXPECT_NEAR(window.width(), c.expected.width(), 1.0) << c.scale;
        EXPECT_NEAR(window.height(), c.expected.height(), 1.0) << c.scale;
        enter(InputState::idle());
    }
}

TEST_F(InputHudControllerTest, PlacedAtTheBottomCentreOfTheVisibleFrame) {
    struct Case {
        QRectF visible;
        QPointF origin;
    };
    const Case cases[] = {
        {kMainScreen, {768, 1080 - 24 - 70}},
        {QRectF(0, 30, 1920, 1000), {768, 1030 - 24 - 70}},  // a panel bar on top and below
        {kSecondScreen, {1920 + 448, 1024 - 24 - 70}},
        // wider than the frame: the right bound wins, leaving the left edge outside
        {QRectF(100, 0, 300, 500), {400 - 384, 500 - 24 - 70}},
        // lower than the panel and its margin: the top edge stays inside
        {QRectF(0, 0, 800, 50), {208, 0}},
    };
    for (const Case& c : cases) {
        screen = c.visible;
        enter(InputState::listening(), InputTrigger::text);
        EXPECT_EQ(frame().topLeft(), c.origin) << c.visible.x() << "," << c.visible.width();
        EXPECT_EQ(controller->panel()->pos(), c.origin.toPoint());
        enter(InputState::idle());
    }
}

TEST_F(InputHudControllerTest, VisibilityAndIconFollowTheStateTable) {
    enter(InputState::listening(), InputTrigger::text);
    EXPECT_TRUE(shown());
    EXPECT_EQ(icon.last(), "text.cursor");

    enter(InputState::idle());
    EXPECT_FALSE(shown());
    EXPECT_EQ(icon.last(), "key.fill");

    // A spoken instruction stays hidden while listening and appears when it is processed.
    enter(InputState::listeningVoice(), InputTrigger::voice);
    EXPECT_FALSE(shown());
    EXPECT_EQ(icon.last(), "waveform");
    enter(InputState::processing(), InputTrigger::voice);
    EXPECT_TRUE(shown());
    EXPECT_EQ(icon.last(), "brain.head.profile");

    enter(InputState::idle());
    enter(InputState::listeningVoice(), InputTrigger::voiceDictation);
    EXPECT_TRUE(shown());
    EXPECT_EQ(frame().height(), 86);

    enter(InputState::recordingVideo(), InputTrigger::video);
    EXPECT_TRUE(shown());
    EXPECT_EQ(icon.last(), "video.fill");
    EXPECT_EQ(frame().height(), 70);

    enter(InputState::completed(), InputTrigger::video);
    EXPECT_TRUE(shown());
    EXPECT_EQ(icon.last(), "checkmark.circle.fill");

    enter(InputState::error("The model returned an empty reply."), InputTrigger::video);
    EXPECT_TRUE(shown());
    EXPECT_EQ(icon.last(), "exclamationmark.triangle.fill");

    enter(InputState::idle());
    enter(InputState::completed());
    EXPECT_FALSE(shown()) << "a result leaves a hidden panel hidden";
}

TEST_F(InputHudControllerTest, ProcessingDoesNotMoveAVisiblePanel) {
    enter(InputState::listening(), InputTrigger::text);
    const QRectF before = frame();
    screen = kSecondScreen;
    enter(InputState::processing(), InputTrigger::text);
    EXPECT_TRUE(shown());
    EXPECT_EQ(frame(), before);

    enter(InputState::idle());
    enter(InputState::processing(), InputTrigger::text);
    EXPECT_EQ(frame().left(), 1920 + 448) << "a hidden panel is placed when processing shows it";
}

TEST_F(InputHudControllerTest, ScaleChangeResizesAndRecentresOnTheScreenUnderThePointer) {
    enter(InputState::listening(), InputTrigger::text);
    screen = kSecondScreen;
    setScale(1.5);
    EXPECT_EQ(frame(), QRectF(1920 + (1280 - 576) / 2.0, 1024 - 24 - 105, 576, 105));

    // Settings changes that leave the scale alone never move the panel.
    screen = kMainScreen;
    setSettings([](AppSettings& s) { s.inputHudTextColorHex = "#112233"; });
    loop.runUntilIdle();
    EXPECT_EQ(frame().left(), 1920 + (1280 - 576) / 2.0);
}

TEST_F(InputHudControllerTest, NoScreenKeepsTheOrigin) {
    enter(InputState::listening(), InputTrigger::text);
    const QPointF origin = frame().topLeft();
    screen.reset();
    enter(InputState::listeningVoice(), InputTrigger::voiceDictation);
    EXPECT_EQ(frame().topLeft(), origin);
    EXPECT_EQ(frame().height(), 86);
}

TEST_F(InputHudControllerTest, ResultsAndErrorsReturnToIdleAfterTwoSeconds) {
    for (const InputState& result : {InputState::completed(), InputState::error("offline")}) {
        SCOPED_TRACE(static_cast<int>(result.kind));
        model->resets = 0;
        enter(InputState::listening(), InputTrigger::text);
        enter(result, InputTrigger::text);
        loop.advance(1999ms);
        EXPECT_EQ(model->resets, 0);
        EXPECT_TRUE(shown());
        loop.advance(1ms);
        loop.runUntilIdle();
        EXPECT_EQ(model->resets, 1);
        EXPECT_EQ(model->state.value(), InputState::idle());
        EXPECT_FALSE(shown());
        EXPECT_EQ(icon.last(), "key.fill");
    }
}

TEST_F(InputHudControllerTest, ResetNeverCutsAcrossANewerRequest) {
    enter(InputState::completed(), InputTrigger::text);
    loop.advance(1000ms);
    enter(InputState::listening(), InputTrigger::text);
    loop.advance(1500ms);
    EXPECT_EQ(model->resets, 0);
    EXPECT_EQ(model->state.value(), InputState::listening());

    enter(InputState::processing(), InputTrigger::text);
    loop.advance(3000ms);
    EXPECT_EQ(model->resets, 0);
    EXPECT_TRUE(shown());
}

TEST_F(InputHudControllerTest, AnEarlierResultsResetCatchesALaterResult) {
    enter(InputState::completed(), InputTrigger::text);  // t = 0: reset due at 2.0 s
    loop.advance(500ms);
    enter(InputState::processing(), InputTrigger::text);
    loop.advance(1000ms);
    enter(InputState::completed(), InputTrigger::text);  // t = 1.5 s: its own reset due at 3.5 s
    loop.advance(500ms);
    loop.runUntilIdle();
    EXPECT_EQ(model->resets, 1) << "the first block finds completed again and resets at 2.0 s";
    loop.advance(2000ms);
    EXPECT_EQ(model->resets, 1) << "the second finds idle and does nothing";
}

TEST_F(InputHudControllerTest, RefinementAtIdleKeepsTheWorkingLookUntilItEnds) {
    setRefining(true);
    EXPECT_TRUE(shown());
    EXPECT_EQ(frame().size(), QSizeF(384, 70));
    EXPECT_EQ(icon.last(), "brain.head.profile");
    EXPECT_EQ(controller->effectiveDisplayState(), InputState::processing());

    setRefining(false);
    EXPECT_FALSE(shown());
    EXPECT_EQ(icon.last(), "key.fill");
}

TEST_F(InputHudControllerTest, RefinementOverAResultOutlivesTheReset) {
    enter(InputState::listeningVoice(), InputTrigger::voiceDictation);
    enter(InputState::completed(), InputTrigger::voiceDictation);
    setRefining(true);
    EXPECT_EQ(icon.last(), "brain.head.profile");
    EXPECT_EQ(frame().height(), 70);

    loop.advance(2000ms);
    loop.runUntilIdle();
    EXPECT_EQ(model->resets, 1);
    EXPECT_TRUE(shown()) << "idle while refining keeps the panel";
    EXPECT_EQ(icon.last(), "brain.head.profile");

    setRefining(false);
    EXPECT_FALSE(shown());
    EXPECT_EQ(icon.last(), "key.fill");
}

TEST_F(InputHudControllerTest, RefiningChangeOutsideIdleLeavesVisibilityAlone) {
    enter(InputState::listening(), InputTrigger::text);
    setRefining(true);
    EXPECT_TRUE(shown());
    setRefining(false);
    EXPECT_TRUE(shown());
}

TEST_F(InputHudControllerTest, LateSinkGetsTheCurrentSymbolAndGoneControllerDoesNothing) {
    enter(InputState::listening(), InputTrigger::text);
    RecordingIcon late;
    controller->setStatusIconSink(&late);
    EXPECT_EQ(late.symbols, std::vector<std::string>{"text.cursor"});

    enter(InputState::completed(), InputTrigger::text);
    controller.reset();
    model->state.set(InputState::processing());
    loop.advance(3000ms);
    EXPECT_EQ(model->resets, 0);
}

// The real state machine drives the panel through its published state.
class InputHudOverStateMachineTest : public InputStateMachineTest {
protected:
    InputHudOverStateMachineTest() { ensureWidgetApplication(); }
};

TEST_F(InputHudOverStateMachineTest, TextInputShowsThePanelAndCancelHidesIt) {
    InputHudController controller(loop, makeInputHudModel(machine), storage,
                                  [] { return std::optional<QRectF>(kMainScreen); });
    settle();
    EXPECT_FALSE(controller.isPanelShown());
    reachListening();
    settle();
    EXPECT_TRUE(controller.isPanelShown());
    machine->cancel();
    settle();
    EXPECT_FALSE(controller.isPanelShown());
}

// The panel is on screen in the very loop turn that publishes listening, while the field
// snapshot is still being read.
TEST_F(InputHudOverStateMachineTest, ThePanelShowsWithTheListeningStateBeforeTheSnapshotAnswers) {
    InputHudController controller(loop, makeInputHudModel(machine), storage,
                                  [] { return std::optional<QRectF>(kMainScreen); });
    settle();
    std::optional<bool> shownWhenListening;
    const Subscription watch = machine->currentStatePublisher().subscribe([&](const InputState& state) {
        if (state.kind == InputState::Kind::listening) shownWhenListening = controller.isPanelShown();
    });
    reader->holdRequests = true;
    reader->field = fieldWithCaretAtEnd("");
    machine->startTextListening();
    settle();
    EXPECT_EQ(shownWhenListening, std::optional<bool>(true));
    EXPECT_TRUE(machine->isReadingInitialSnapshot());
}

}  // namespace
}  // namespace corvanta::testing
