#include <gtest/gtest.h>

#include <thread>

#include "Foundation/ManualMainLoop.h"
#include "Platform/GlobalEventMonitors.h"
#include "Platform/InjectedKeys.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using Type = MonitoredEvent::Type;

GlobalMouseEvent press(QPoint at) { return {GlobalMouseEvent::Button::left, true, at, 0}; }
GlobalMouseEvent release(QPoint at) { return {GlobalMouseEvent::Button::left, false, at, 0}; }

class GlobalEventMonitorsTest : public ::testing::Test {
protected:
    GlobalEventMonitorsTest() {
        token = *monitors.add(monitored_event::leftMouseDown | monitored_event::leftMouseUp | monitored_event::keyUp,
                              [this](const MonitoredEvent& event) { seen.push_back(event); });
    }

    ManualMainLoop loop;
    GlobalEventMonitors monitors{loop, {400ms, 5}};
    std::vector<MonitoredEvent> seen;
    GlobalEventMonitors::Token token = 0;
};

TEST_F(GlobalEventMonitorsTest, CountsClicksWithinTheIntervalAndDistance) {
    struct Step {
        std::chrono::milliseconds after;
        QPoint at;
        int expectedCount;
    };
    const std::vector<Step> steps = {
        {0ms, {100, 100}, 1},
        {300ms, {104, 96}, 2},    // within 400 ms and 5 pixels: a double click
        {400ms, {104, 96}, 3},    // exactly 400 ms later still counts: a triple click
        {401ms, {104, 96}, 1},    // too late
        {100ms, {110, 96}, 1},    // too far
        {100ms, {110, 96}, 2},
    };
    for (const Step& step : steps) {
        loop.advance(step.after);
        seen.clear();
        monitors.mouseEvent(press(step.at));
        monitors.mouseEvent(release(step.at));
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].type, Type::leftMouseDown);
        EXPECT_EQ(seen[0].clickCount, step.expectedCount);
        EXPECT_EQ(seen[1].type, Type::leftMouseUp);
        EXPECT_EQ(seen[1].clickCount, step.expectedCount);
        EXPECT_EQ(seen[1].position, step.at);
    }
    // Other buttons are not watched.
    seen.clear();
    monitors.mouseEvent({GlobalMouseEvent::Button::right, true, {1, 1}, 0});
    EXPECT_TRUE(seen.empty());
}

TEST_F(GlobalEventMonitorsTest, DropsClicksInOwnWindowsAndOwnKeysButNotTheUsers) {
    monitors.setOwnWindowTest([](QPoint at) { return at.x() >= 1000; });
    auto injected = std::make_shared<InjectedKeys>(50ms);
    monitors.setInjectedKeys(injected);

    monitors.mouseEvent(press({1200, 10}));
    monitors.mouseEvent(release({1200, 10}));
    // A click next to ours, right after it, is a first click again.
    monitors.mouseEvent(press({998, 10}));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.at(0).clickCount, 1);

    seen.clear();
    {
        const InjectedKeys::Scope marking(injected.get());
        monitors.keyEvent({GlobalInputEvent::Type::keyUp, 0, 0x100000, {}});
    }
    monitors.keyEvent({GlobalInputEvent::Type::keyUp, 0, 0x100000, {}});  // within the grace time
    EXPECT_TRUE(seen.empty());
    std::this_thread::sleep_for(80ms);  // the 50 ms grace time (on the real clock) has passed
    monitors.keyEvent({GlobalInputEvent::Type::keyUp, 0, 0x100000, {}});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, Type::keyUp);
    EXPECT_EQ(seen[0].keyCode, 0);
}

TEST_F(GlobalEventMonitorsTest, ObserversGetTheirTypesAndMayLeaveWhileNotified) {
    std::vector<Type> downs;
    GlobalEventMonitors::Token downToken = 0;
    downToken = *monitors.add(monitored_event::keyDown, [&](const MonitoredEvent& event) {
        downs.push_back(event.type);
        monitors.remove(downToken);
        monitors.remove(token);  // the other observer is not called for this event
    });
    EXPECT_FALSE(monitors.add(0, [](const MonitoredEvent&) {}));
    EXPECT_FALSE(monitors.add(monitored_event::keyDown, {}));

    monitors.keyEvent({GlobalInputEvent::Type::keyDown, 12, 0, "q"});
    monitors.keyEvent({GlobalInputEvent::Type::keyDown, 12, 0, "q"});
    monitors.keyEvent({GlobalInputEvent::Type::keyUp, 12, 0, {}});
    monitors.keyEvent({GlobalInputEvent::Type::flagsChanged, 0, 0x20000, {}});
    EXPECT_EQ(downs, std::vector<Type>{Type::keyDown});
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(monitors.observerCount(), 0u);
}

}  // namespace
}  // namespace corvanta
