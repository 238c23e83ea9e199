#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Showcase/ShowcaseMotion.h"

namespace corvanta::showcase {
namespace {

using namespace std::chrono_literals;

// Phases at chosen times: each loop reaches its second value after one period, returns after two,
// waits out its delay, and rests with motion off.
TEST(ShowcasePhases, LoopsSwingWithTheirPeriodAndDelay) {
    struct Case {
        const char* what;
        bool motion;
        double elapsed, period, delay;
        double phase;
    };
    const Case cases[] = {
        {"start", true, 0, 1.4, 0, 0},
        {"half way up", true, 0.7, 1.4, 0, 0.5},
        {"top", true, 1.4, 1.4, 0, 1},
        {"half way back", true, 2.1, 1.4, 0, 0.5},
        {"back down", true, 2.8, 1.4, 0, 0},
        {"quarter (eased)", true, 0.35, 1.4, 0, 0.125},
        {"third processing dot still waiting", true, 0.3, kProcessingDotPeriod, 2 * kProcessingDotStagger, 0},
        {"third processing dot at its top", true, 0.4 + 0.8, kProcessingDotPeriod, 2 * kProcessingDotStagger, 1},
        {"last wave bar still waiting", true, 0.3, kWaveBarPeriod, 4 * kWaveBarStagger, 0},
        {"last wave bar at its top", true, 0.32 + 0.55, kWaveBarPeriod, 4 * kWaveBarStagger, 1},
        {"motion off", false, 0.7, 1.4, 0, 0},
        {"motion off at the top", false, 1.4, 1.4, 0, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(loopPhase(c.motion, c.elapsed, c.period, c.delay), c.phase, 1e-9) << c.what;
}

TEST(ShowcasePhases, AttributesRestAtTheirFirstValueAndSwingToTheSecond) {
    struct Case {
        const char* what;
        double (*attribute)(double);
        double atRest, atTop;
    };
    const Case cases[] = {
        {"dot scale", dotScale, 0.6, 1.0},       {"dot opacity", dotOpacity, 0.4, 1.0},
        {"caret", caretOpacity, 0.2, 0.8},       {"wave bar", waveBarHeight, 6, 16},
        {"glow stroke", glowStrokeOpacity, 0.3, 0.7}, {"avatar", avatarScale, 0.92, 1.05},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.attribute(0), c.atRest, 1e-9) << c.what;
        EXPECT_NEAR(c.attribute(1), c.atTop, 1e-9) << c.what;
    }
    // The pulse dot one leg (0.9 s) after it appeared is at full size and brightness.
    EXPECT_NEAR(dotScale(loopPhase(true, 0.9, kPulseDotPeriod)), 1.0, 1e-9);
    // The caret blinks between 0.2 and 0.8 every 0.7 s.
    EXPECT_NEAR(caretOpacity(loopPhase(true, 0.7, kCaretPeriod)), 0.8, 1e-9);
    EXPECT_NEAR(caretOpacity(loopPhase(true, 1.4, kCaretPeriod)), 0.2, 1e-9);
}

// The toolbox hovers between 10 below and 10 above its place with motion, and rests at 0 without,
// whatever its loop's phase.
TEST(ShowcasePhases, ToolboxFloat) {
    EXPECT_DOUBLE_EQ(toolboxFloatOffset(true, 0), 10);
    EXPECT_DOUBLE_EQ(toolboxFloatOffset(true, 1), -10);
    EXPECT_DOUBLE_EQ(toolboxFloatOffset(true, loopPhase(true, 1.1, kToolboxFloatPeriod)), 0);
    for (double phase : {0.0, 0.5, 1.0}) EXPECT_DOUBLE_EQ(toolboxFloatOffset(false, phase), 0);
}

// Sample 0 when shown, 1 after 2.6 s, 2 after 5.2 s, 0 again after 7.8 s; ticks with motion off
// change nothing; an empty list shows nothing and survives ticks.
TEST(ShowcaseSampleCycle, ScheduleOnTheLoopClock) {
    ManualMainLoop loop;
    SampleCycle cycle({"a", "b", "c"});
    LoopTimer timer(loop);
    timer.start(kSampleInterval, [&] { cycle.tick(true); });
    std::vector<std::string> seen;
    for (int step = 0; step < 4; ++step) {
        seen.push_back(*cycle.current());
        loop.advance(2599ms);
        EXPECT_EQ(*cycle.current(), seen.back()) << "changed before 2.6 s";
        loop.advance(1ms);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "a"}));
    timer.stop();
    EXPECT_EQ(loop.pendingCount(), 0u);

    SampleCycle still({"a", "b", "c"});
    for (int i = 0; i < 5; ++i) still.tick(false);
    EXPECT_EQ(*still.current(), "a");

    SampleCycle empty({});
    empty.tick(true);
    EXPECT_EQ(empty.current(), nullptr);
}

TEST(ShowcaseTourSelection, NeverAdvancesWithoutAutoAdvanceOrWithReducedMotion) {
    struct Case {
        const char* what;
        TourSelection::Options options;
    };
    const Case cases[] = {
        {"the host's arguments", {true, false, false}},
        {"reduce motion", {true, true, true}},
        {"motion not allowed", {false, true, false}},
    };
    for (const Case& c : cases) {
        ManualMainLoop loop;
        TourSelection tour(loop, 9, c.options);
        tour.setShown(true);
        EXPECT_FALSE(tour.autoAdvanceTimerActive()) << c.what;
        EXPECT_EQ(loop.pendingCount(), 0u) << c.what;
        loop.advance(10min);
        tour.autoAdvanceTick();  // even a stray tick is refused
        EXPECT_EQ(tour.selection(), 0) << c.what;
        tour.pin(4);
        loop.advance(10min);
        tour.autoAdvanceTick();
        EXPECT_EQ(tour.selection(), 4) << c.what;
    }
}

TEST(ShowcaseTourSelection, AdvancesEverySixAndAHalfSecondsAndAPickHoldsFourteen) {
    ManualMainLoop loop;
    TourSelection tour(loop, 9, {true, true, false});
    std::vector<int> changes;
    tour.setSelectionChanged([&](int id) { changes.push_back(id); });
    tour.setShown(true);
    ASSERT_TRUE(tour.autoAdvanceTimerActive());
    loop.advance(6499ms);
    EXPECT_EQ(tour.selection(), 0);
    loop.advance(1ms);
    EXPECT_EQ(tour.selection(), 1);

    // From the ninth feature back to the first.
    tour.pin(8);  // at 6.5 s: held until 20.5 s
    loop.advance(6500ms);  // tick at 13 s: held
    loop.advance(6500ms);  // tick at 19.5 s: held
    EXPECT_EQ(tour.selection(), 8);
    loop.advance(6500ms);  // tick at 26 s: moves on from the picked feature
    EXPECT_EQ(tour.selection(), 0);

    // Picking the selected feature again renews the hold.
    tour.pin(0);  // at 26 s, held until 40 s
    loop.advance(6500ms);
    loop.advance(6500ms);  // 39 s: still held
    EXPECT_EQ(tour.selection(), 0);
    loop.advance(6500ms);  // 45.5 s
    EXPECT_EQ(tour.selection(), 1);
    EXPECT_EQ(changes, (std::vector<int>{1, 8, 0, 0, 1}));

    // Hidden, the timer stops.
    tour.setShown(false);
    EXPECT_FALSE(tour.autoAdvanceTimerActive());
    loop.advance(1min);
    EXPECT_EQ(tour.selection(), 1);
}

TEST(ShowcaseTourSelection, AnEmptyListNeverAdvances) {
    ManualMainLoop loop;
    TourSelection tour(loop, 0, {true, true, false});
    loop.advance(1min);
    tour.autoAdvanceTick();
    EXPECT_EQ(tour.selection(), 0);
}

// The frame clock wakes only while the window is shown and something moves.
TEST(ShowcaseFrameClock, RunsOnlyWhileShownWithMovers) {
    ManualMainLoop loop;
    FrameClock clock(loop);
    int repaints = 0;
    {
        FrameClock::Registration mover = clock.add([&] { ++repaints; });
        EXPECT_FALSE(clock.isRunning()) << "hidden window";
        loop.advance(1s);
        EXPECT_EQ(repaints, 0);

        clock.setWindowShown(true);
        EXPECT_TRUE(clock.isRunning());
        loop.advance(990ms);
        EXPECT_EQ(repaints, 30);  // 33 ms apart

        clock.setWindowShown(false);
        EXPECT_FALSE(clock.isRunning());
        EXPECT_EQ(loop.pendingCount(), 0u);
        loop.advance(1s);
        EXPECT_EQ(repaints, 30);
        clock.setWindowShown(true);
        EXPECT_TRUE(clock.isRunning());
    }
    EXPECT_FALSE(clock.isRunning()) << "no mover left";
    EXPECT_EQ(loop.pendingCount(), 0u);

    // A registration that outlives its clock is harmless.
    auto late = std::make_unique<FrameClock>(loop);
    FrameClock::Registration orphan = late->add([] {});
    late.reset();
    orphan.reset();
}

}  // namespace
}  // namespace corvanta::showcase
