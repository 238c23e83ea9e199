#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Log.h"
#include "Foundation/ManualMainLoop.h"
#include "Input/HotkeyManager.h"
#include "Platform/Fake/FakeGlobalInputSource.h"
#include "Platform/Linux/X11GlobalInputSource.h"
#include "X11TestSupport.h"

#include <X11/keysym.h>

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using Type = GlobalInputEvent::Type;
namespace m = hotkey_modifier;
using testing::TestKeyboard;
using testing::TestWindow;

constexpr KeyCode kGrave = 50;
constexpr KeyCode kEscape = 53;
constexpr KeyCode kA = 0;
constexpr KeyCode kB = 11;
constexpr KeyCode kT = 17;

struct Seen {
    Type type;
    KeyCode keyCode;
    std::uint64_t modifiers;
    std::string characters;
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{type " << static_cast<int>(seen.type) << ", key " << seen.keyCode << ", mods 0x" << std::hex
               << seen.modifiers << std::dec << ", \"" << seen.characters << "\"}";
}

// ---- Feeding the hotkey listener from a source (no display needed) ----

TEST(SwallowableChordsTest, ListsEnabledKeyChordsAndOnlyToggleAllWhenTheMasterSwitchIsOff) {
    ManualMainLoop loop;
    HotkeyManager hotkeys(loop);
    hotkeys.immersiveHotkeyEnabled = false;
    hotkeys.voiceHotkey = {kT, m::option};  // a voice chord with a key can be swallowed
    const std::vector<HotkeyConfig> expected = {
        {40, m::command | m::option | m::shift},  // toggle all
        {43, m::command},                         // dashboard
        {kT, m::command | m::option | m::shift},  // text selection
        {kGrave, 0},                              // text input
        {1, m::command | m::option | m::shift},   // immersive screenshot
        {kEscape, 0},                             // cancel
        {kA, m::command | m::option | m::shift},  // auto-reply: key code 0 is the A key
        {kT, m::option},                          // voice; the modifier-only dictation chord is left out
    };
    EXPECT_EQ(swallowableChords(hotkeys), expected);

    hotkeys.hotkeysEnabled = false;
    EXPECT_EQ(swallowableChords(hotkeys), (std::vector<HotkeyConfig>{{40, m::command | m::option | m::shift}}));
}

class StartCounter : public HotkeyStateTarget {
public:
    InputState currentState() const override { return InputState::idle(); }
    void startTextListening() override { ++starts; }
    void commitTextInput() override {}
    void cancel() override {}
    void cancelProcessing() override {}
    void handleKeyDown(const GlobalInputEvent&) override {}
    int starts = 0;
};

TEST(FakeGlobalInputSourceTest, FeedsTheHotkeyListenerAndSwallowsOnlyGrabbableChords) {
    ManualMainLoop loop;
    HotkeyManager hotkeys(loop);
    auto target = std::make_shared<StartCounter>();
    hotkeys.stateMachine = target;
    FakeGlobalInputSource source;
    source.setSwallowableChords(swallowableChords(hotkeys));
    source.start([&](const GlobalInputEvent& event) { return hotkeys.handleEvent(event); });

    EXPECT_TRUE(source.send({Type::keyDown, kGrave, 0, "`"}));
    EXPECT_EQ(target->starts, 1);
    // The listener claims the modifier-only voice chord, but a modifier change is never swallowed.
    bool voice = false;
    hotkeys.onVoiceHotkeyPressed = [&] { voice = true; };
    EXPECT_FALSE(source.send({Type::flagsChanged, 0, m::control | m::option, ""}));
    EXPECT_TRUE(voice);

    source.stop();
    EXPECT_FALSE(source.send({Type::keyDown, kGrave, 0, "`"}));
    EXPECT_EQ(target->starts, 1);
}

// ---- The X11 source on a real (virtual) display ----

class X11GlobalInputTest : public ::testing::TestWithParam<X11GlobalInputSource::Observation> {
protected:
    void SetUp() override {
        CORVANTA_REQUIRE_X11();
        window = std::make_unique<TestWindow>(TestWindow::Options{});
        keyboard = std::make_unique<TestKeyboard>();
        source = std::make_unique<X11GlobalInputSource>(loop, GetParam());
    }
    void TearDown() override {
        if (source) source->stop();
    }

    // Starts with a handler that records every event and swallows key-downs `swallow` accepts.
    void start(std::function<bool(const GlobalInputEvent&)> swallow) {
        source->start(
            [this, swallow = std::move(swallow)](const GlobalInputEvent& event) {
                seen.push_back({event.type, event.keyCode, event.modifiers, event.characters});
                return event.type == Type::keyDown && swallow(event);
            },
            [this](const GlobalMouseEvent& event) { mouse.push_back(event); });
    }

    bool pumpUntilSeen(const Seen& expected) {
        return loop.runUntil([&] { return std::find(seen.begin(), seen.end(), expected) != seen.end(); }, 10s);
    }

    // The events of one type. RECORD sees keys typed after a held-back hotkey press before the
    // press is answered, so with it only the set of events is compared, not their order.
    std::vector<Seen> ofType(Type type) const {
        std::vector<Seen> result;
        std::copy_if(seen.begin(), seen.end(), std::back_inserter(result),
                     [type](const Seen& event) { return event.type == type; });
        if (GetParam() == X11GlobalInputSource::Observation::record) {
            std::sort(result.begin(), result.end(), [](const Seen& a, const Seen& b) { return a.keyCode < b.keyCode; });
        }
        return result;
    }
    std::vector<Seen> inComparableOrder(std::vector<Seen> events) const {
        if (GetParam() == X11GlobalInputSource::Observation::record) {
            std::sort(events.begin(), events.end(), [](const Seen& a, const Seen& b) { return a.keyCode < b.keyCode; });
        }
        return events;
    }

    ManualMainLoop loop;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<TestKeyboard> keyboard;
    std::unique_ptr<X11GlobalInputSource> source;
    std::vector<Seen> seen;
    std::vector<GlobalMouseEvent> mouse;
};

TEST_P(X11GlobalInputTest, SwallowsAGrabbedChordAndObservesKeysThatReachTheFocusedWindow) {
    source->setSwallowableChords({{kGrave, 0}, {kEscape, 0}});
    start([](const GlobalInputEvent& event) { return event.keyCode == kGrave; });  // Escape is passed on

    keyboard->tap(XK_grave);
    keyboard->tap(XK_a);
    keyboard->tap(XK_Escape);
    keyboard->chord({XK_Shift_L}, XK_b);
    ASSERT_TRUE(pumpUntilSeen({Type::flagsChanged, 56, 0, ""}));  // Shift released
    loop.runUntilIdle();

    EXPECT_EQ(window->waitForTyped("a<Escape>B", 10s), "a<Escape>B");
    const std::vector<Seen> downs = {
        {Type::keyDown, kGrave, 0, "`"},
        {Type::keyDown, kA, 0, "a"},
        {Type::keyDown, kEscape, 0, ""},
        {Type::keyDown, kB, m::shift, "B"},
    };
    EXPECT_EQ(ofType(Type::keyDown), inComparableOrder(downs));
    const std::vector<Seen> ups = {
        {Type::keyUp, kGrave, 0, ""}, {Type::keyUp, kA, 0, ""}, {Type::keyUp, kEscape, 0, ""},
        {Type::keyUp, kB, m::shift, ""}};
    EXPECT_EQ(ofType(Type::keyUp), inComparableOrder(ups));
    const std::vector<Seen> flags = ofType(Type::flagsChanged);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0].modifiers, m::shift);
    EXPECT_EQ(flags[1].modifiers, 0u);
}

TEST_P(X11GlobalInputTest, GrabsThroughTheModifierMapAndEveryLockCombination) {
    const HotkeyConfig chord{kT, m::command | m::option | m::shift};  // Ctrl+Alt+Shift+T here
    source->setSwallowableChords({chord, {kGrave, 0}});
    start([](const GlobalInputEvent&) { return true; });

    struct Case {
        const char* name;
        unsigned long lock;  // a lock key toggled on for the case, 0 for none
    };
    for (const Case& lockCase : {Case{"no lock", 0}, Case{"Caps Lock", XK_Caps_Lock}, Case{"NumLock", XK_Num_Lock}}) {
        SCOPED_TRACE(lockCase.name);
        seen.clear();
        if (lockCase.lock != 0) keyboard->tap(lockCase.lock);
        keyboard->chord({XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_t);
        keyboard->tap(XK_grave);
        keyboard->tap(XK_x);
        ASSERT_TRUE(pumpUntilSeen({Type::keyUp, 7, 0, ""}));
        ASSERT_TRUE(loop.runUntil([&] { return ofType(Type::keyDown).size() >= 3; }, 10s));
        if (lockCase.lock != 0) keyboard->tap(lockCase.lock);
        const std::vector<Seen> downs = ofType(Type::keyDown);
        ASSERT_EQ(downs.size(), 3u);  // T, grave, x: each once
        const auto t = std::find_if(downs.begin(), downs.end(), [](const Seen& e) { return e.keyCode == kT; });
        ASSERT_NE(t, downs.end());
        EXPECT_EQ(t->modifiers, chord.modifiers);
    }
    // Only the unswallowed x keys arrived (in upper case while Caps Lock was on).
    EXPECT_EQ(window->waitForTyped("x", 10s), "xXx");
}

TEST_P(X11GlobalInputTest, RegrabsWhenTheChordsChange) {
    source->setSwallowableChords({{kGrave, 0}});
    start([](const GlobalInputEvent&) { return true; });
    EXPECT_TRUE(testing::keyIsGrabbed(XK_grave));

    source->setSwallowableChords({{kA, 0}});
    // The probe grabs the key it asks about for a moment, so probing "a" while the reading thread
    // is still regrabbing could take the key from under it. Once the old grab is gone the regrab
    // has started; a key typed after that is read only when the regrab has finished.
    ASSERT_TRUE(testing::waitFor([] { return !testing::keyIsGrabbed(XK_grave); }, 10s));
    keyboard->tap(XK_x);
    ASSERT_TRUE(pumpUntilSeen({Type::keyUp, 7, 0, ""}));
    EXPECT_TRUE(testing::keyIsGrabbed(XK_a));
    keyboard->tap(XK_a);
    keyboard->tap(XK_grave);
    ASSERT_TRUE(pumpUntilSeen({Type::keyUp, kGrave, 0, ""}));
    EXPECT_EQ(window->waitForTyped("x`", 10s), "x`");
    EXPECT_EQ(ofType(Type::keyDown).size(), 3u);

    source->stop();
    EXPECT_FALSE(testing::keyIsGrabbed(XK_a));
}

TEST_P(X11GlobalInputTest, AChordHeldByAnotherClientIsOnlyObserved) {
    testing::ForeignGrab other(XK_grave, 0);
    ScopedLogCapture logs;
    source->setSwallowableChords({{kGrave, 0}, {kEscape, 0}});
    start([](const GlobalInputEvent&) { return true; });
    EXPECT_TRUE(logs.contains("another application holds it"));
    EXPECT_TRUE(testing::keyIsGrabbed(XK_Escape));  // the other chord is grabbed all the same

    keyboard->tap(XK_grave);
    EXPECT_TRUE(pumpUntilSeen({Type::keyDown, kGrave, 0, "`"}));
}

TEST_P(X11GlobalInputTest, APressTheHandlerDoesNotAnswerInTimeReachesTheWindow) {
    source->setSwallowableChords({{kEscape, 0}});
    start([](const GlobalInputEvent&) { return true; });
    keyboard->tap(XK_Escape);  // the main loop is not run: nobody answers
    EXPECT_EQ(window->waitForTyped("<Escape>", 10s), "<Escape>");
    ASSERT_TRUE(pumpUntilSeen({Type::keyDown, kEscape, 0, ""}));
}

TEST_P(X11GlobalInputTest, ReportsMouseButtonsAndThePointer) {
    start([](const GlobalInputEvent&) { return false; });
    keyboard->movePointer(30, 40);
    keyboard->click(1);
    keyboard->click(3);
    ASSERT_TRUE(loop.runUntil([&] { return mouse.size() >= 4; }, 10s));
    loop.runUntilIdle();
    using Button = GlobalMouseEvent::Button;
    const std::vector<GlobalMouseEvent> expected = {
        {Button::left, true, {30, 40}, 0}, {Button::left, false, {30, 40}, 0},
        {Button::right, true, {30, 40}, 0}, {Button::right, false, {30, 40}, 0}};
    EXPECT_EQ(mouse, expected);
    EXPECT_EQ(ofType(Type::leftMouseUp).size(), 1u);
    EXPECT_EQ(source->pointerState(), (PointerState{{30, 40}, false, false, false}));
}

TEST_P(X11GlobalInputTest, NoHandlerRunsAfterStop) {
    start([](const GlobalInputEvent&) { return false; });
    keyboard->tap(XK_a);
    source->stop();
    loop.runUntilIdle();
    const std::size_t count = seen.size();
    keyboard->tap(XK_b);
    loop.runUntil([] { return false; }, 100ms);
    EXPECT_EQ(seen.size(), count);
    EXPECT_FALSE(source->isRunning());
    EXPECT_EQ(window->waitForTyped("ab", 10s), "ab");
}

// How often the threads of this process have gone to sleep and woken up again (the voluntary
// context switches of every thread, summed).
long processWakeups() {
    long total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
        }
    }
    return total;
}

TEST_P(X11GlobalInputTest, SleepsWhileNothingHappensAndWakesForTheNextKey) {
    start([](const GlobalInputEvent&) { return false; });
    keyboard->tap(XK_a);
    ASSERT_TRUE(pumpUntilSeen({Type::keyUp, kA, 0, ""}));
    loop.runUntil([] { return false; }, 200ms);  // the last data of the key has been read

    // A second with nothing to read: the reading thread waits for its connections instead of
    // looking on a timer (a look every 20 ms alone would be some 50 wake-ups).
    const long before = processWakeups();
    std::this_thread::sleep_for(1s);
    EXPECT_LT(processWakeups() - before, 10);

    keyboard->tap(XK_b);
    EXPECT_TRUE(pumpUntilSeen({Type::keyUp, kB, 0, ""}));
}

INSTANTIATE_TEST_SUITE_P(Observation, X11GlobalInputTest,
                         ::testing::Values(X11GlobalInputSource::Observation::xinput2,
                                           X11GlobalInputSource::Observation::record),
                         [](const auto& info) {
                             return info.param == X11GlobalInputSource::Observation::xinput2 ? "XInput2" : "Record";
                         });

}  // namespace
}  // namespace corvanta
