#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Log.h"
#include "Foundation/ManualMainLoop.h"
#include "Input/HotkeyManager.h"
#include "Platform/GlobalEventMonitors.h"
#include "Platform/Fake/FakeGlobalInputSource.h"

namespace corvanta {
namespace {

namespace m = hotkey_modifier;
using namespace std::chrono_literals;
using Type = GlobalInputEvent::Type;

// Records what the listener asked of the state machine.
class RecordingTarget : public HotkeyStateTarget {
public:
    InputState state = InputState::idle();
    std::vector<std::string> calls;

    InputState currentState() const override { return state; }
    void startTextListening() override { calls.push_back("start"); }
    void commitTextInput() override { calls.push_back("commit"); }
    void cancel() override { calls.push_back("cancel"); }
    void cancelProcessing() override { calls.push_back("cancelProcessing"); }
    void handleKeyDown(const GlobalInputEvent& event) override { calls.push_back("key:" + event.characters); }
};

class HotkeyManagerTest : public ::testing::Test {
protected:
    HotkeyManagerTest() {
        hotkeys.stateMachine = target;
        const auto record = [this](const char* name) { return [this, name] { callbacks.push_back(name); }; };
        hotkeys.onVoiceHotkeyPressed = record("voice");
        hotkeys.onVoiceDictationHotkeyPressed = record("dictation");
        hotkeys.onAutoReplyHotkeyPressed = record("autoReply");
        hotkeys.onTextSelectionHotkeyPressed = record("textSelection");
        hotkeys.onToggleAllHotkeysPressed = record("toggleAll");
        hotkeys.onDashboardHotkeyPressed = record("dashboard");
        hotkeys.onImmersiveHotkeyPressed = record("immersive");
        hotkeys.onImmersiveScreenshotHotkeyPressed = record("immersiveScreenshot");
    }

    bool keyDown(KeyCode key, std::uint64_t modifiers = 0, std::string characters = {}) {
        return hotkeys.handleEvent({Type::keyDown, key, modifiers, std::move(characters)});
    }
    bool flags(std::uint64_t modifiers) { return hotkeys.handleEvent({Type::flagsChanged, 0, modifiers, {}}); }

    ManualMainLoop loop;
    std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
    HotkeyManager hotkeys{loop};
    std::vector<std::string> callbacks;
};

using Strings = std::vector<std::string>;
constexpr std::uint64_t cmdOptShift = m::command | m::option | m::shift;

TEST_F(HotkeyManagerTest, DefaultKeyChordsAreSwallowedAndCallTheirCallbacks) {
    struct Case {
        KeyCode key;
        std::uint64_t modifiers;
        const char* callback;
    };
    const Case cases[] = {
        {43, m::command, "dashboard"},        {17, cmdOptShift, "textSelection"},
        {34, cmdOptShift, "immersive"},       {1, cmdOptShift, "immersiveScreenshot"},
        {0, cmdOptShift, "autoReply"},        {40, cmdOptShift, "toggleAll"},
        {40, cmdOptShift | m::capsLock, "toggleAll"},  // Caps Lock is ignored
    };
    for (const Case& c : cases) {
        callbacks.clear();
        EXPECT_TRUE(keyDown(c.key, c.modifiers)) << c.callback;
        EXPECT_EQ(callbacks, Strings{c.callback});
    }
    // An extra held modifier prevents the match.
    callbacks.clear();
    EXPECT_FALSE(keyDown(43, m::command | m::shift));
    EXPECT_TRUE(callbacks.empty());
}

TEST_F(HotkeyManagerTest, MatchedChordIsSwallowedWithoutItsCallback) {
    hotkeys.onDashboardHotkeyPressed = nullptr;
    EXPECT_TRUE(keyDown(43, m::command));
}

TEST_F(HotkeyManagerTest, TextInputHotkeyActsByState) {
    struct Case {
        InputState state;
        Strings calls;
        const char* line;
    };
    const Case cases[] = {
        {InputState::idle(), {"start"}, "Starting text listening"},
        {InputState::completed(), {"start"}, "Starting text listening"},
        {InputState::error("x"), {"start"}, "Starting text listening"},
        {InputState::listening(), {"commit"}, "Committing text input"},
        {InputState::listeningVoice(), {}, "Ignored - voice mode active"},
        {InputState::recordingVideo(), {}, "Ignored - video mode active"},
        {InputState::processing(), {}, "Ignored while processing"},
    };
    for (const Case& c : cases) {
        ScopedLogCapture logs;
        target->state = c.state;
        target->calls.clear();
        EXPECT_TRUE(keyDown(50, 0, "`"));
        EXPECT_EQ(target->calls, c.calls) << c.line;
        EXPECT_TRUE(logs.contains(std::string("[Hotkey] ") + c.line)) << c.line;
    }
    // With Shift it is a tilde: not the hotkey, passed on.
    target->state = InputState::idle();
    target->calls.clear();
    EXPECT_FALSE(keyDown(50, m::shift, "~"));
    EXPECT_TRUE(target->calls.empty());
}

TEST_F(HotkeyManagerTest, CancelHotkeyByState) {
    struct Case {
        InputState state;
        bool swallowed;
        Strings calls;
    };
    const Case cases[] = {
        {InputState::idle(), false, {}},
        {InputState::error("e"), false, {}},
        {InputState::listening(), true, {"cancel"}},
        {InputState::listeningVoice(), true, {"cancel"}},
        {InputState::recordingVideo(), true, {"cancel"}},
        {InputState::processing(), true, {"cancelProcessing"}},
    };
    for (const Case& c : cases) {
        target->state = c.state;
        target->calls.clear();
        EXPECT_EQ(keyDown(53), c.swallowed);
        EXPECT_EQ(target->calls, c.calls);
    }
}

TEST_F(HotkeyManagerTest, BusyAutoReplyChordFallsThroughToTheVoiceKeyChords) {
    target->state = InputState::processing();
    EXPECT_FALSE(keyDown(0, cmdOptShift));
    EXPECT_TRUE(callbacks.empty());

    hotkeys.voiceHotkey = {0, cmdOptShift};  // key chord on A (key code 0 is matched as A for key-downs)
    EXPECT_FALSE(keyDown(0, cmdOptShift));   // key code 0: only a modifier-only chord, skipped here
    hotkeys.voiceDictationHotkey = {15, cmdOptShift};
    EXPECT_TRUE(keyDown(15, cmdOptShift));
    EXPECT_EQ(callbacks, Strings{"dictation"});
}

TEST_F(HotkeyManagerTest, MasterSwitchOffLeavesToggleAllAndTheKeystrokeBuffer) {
    hotkeys.hotkeysEnabled = false;
    target->state = InputState::listening();
    EXPECT_TRUE(keyDown(40, cmdOptShift));
    EXPECT_FALSE(keyDown(43, m::command, ","));
    EXPECT_FALSE(keyDown(50, 0, "`"));
    EXPECT_EQ(callbacks, Strings{"toggleAll"});
    EXPECT_EQ(target->calls, (Strings{"key:,", "key:`"}));
    EXPECT_FALSE(flags(m::control | m::option));
    EXPECT_EQ(callbacks, Strings{"toggleAll"});
}

TEST_F(HotkeyManagerTest, UnmatchedKeysReachTheBufferOnlyWhileListeningOrRecording) {
    for (const InputState& state : {InputState::idle(), InputState::listening(), InputState::recordingVideo(),
                                    InputState::processing()}) {
        target->state = state;
        EXPECT_FALSE(keyDown(4, 0, "h"));
    }
    EXPECT_EQ(target->calls, (Strings{"key:h", "key:h"}));
}

TEST_F(HotkeyManagerTest, WithoutStateMachineKeyDownsPassButModifierChordsWork) {
    hotkeys.stateMachine.reset();
    EXPECT_FALSE(keyDown(43, m::command));
    EXPECT_TRUE(flags(m::control | m::option));
    EXPECT_EQ(callbacks, Strings{"voice"});
}

TEST_F(HotkeyManagerTest, ModifierOnlyChordsFireOnceAndSwallowTheRelease) {
    ScopedLogCapture logs;
    EXPECT_FALSE(flags(m::control));
    EXPECT_TRUE(flags(m::control | m::option));
    EXPECT_TRUE(logs.contains("[Hotkey] Voice hotkey pressed (Control+Option)"));
    EXPECT_FALSE(flags(m::control | m::option | m::command));  // still held: no second call
    EXPECT_TRUE(flags(m::control | m::option | m::shift));      // completes control+shift: dictation
    EXPECT_EQ(callbacks, (Strings{"voice", "dictation"}));
    EXPECT_TRUE(flags(m::control));  // both released: swallowed, no callback
    EXPECT_FALSE(flags(0));
    EXPECT_EQ(callbacks, (Strings{"voice", "dictation"}));
    EXPECT_TRUE(logs.contains("[Hotkey] Voice dictation hotkey pressed"));
}

TEST_F(HotkeyManagerTest, ModifierOnlyChordWithNoModifiersOrSwitchOffNeverFires) {
    hotkeys.voiceHotkey = {0, 0};
    hotkeys.voiceDictationHotkeyEnabled = false;
    EXPECT_FALSE(flags(0));
    EXPECT_FALSE(flags(m::control | m::shift));
    EXPECT_TRUE(callbacks.empty());
}

TEST_F(HotkeyManagerTest, FnLongPressTogglesDictationOncePerHold) {
    hotkeys.voiceDictationFnLongPressEnabled = true;
    EXPECT_FALSE(flags(m::function));
    loop.advance(599ms);
    EXPECT_TRUE(callbacks.empty());
    loop.advance(1ms);
    EXPECT_EQ(callbacks, Strings{"dictation"});
    EXPECT_FALSE(flags(m::function));  // still the same hold
    loop.advance(2s);
    EXPECT_EQ(callbacks, Strings{"dictation"});

    flags(0);  // release, then a new hold fires again
    flags(m::function);
    loop.advance(600ms);
    EXPECT_EQ(callbacks, (Strings{"dictation", "dictation"}));
}

TEST_F(HotkeyManagerTest, FnLongPressIsCancelledOrNeverArmed) {
    hotkeys.voiceDictationFnLongPressEnabled = true;

    flags(m::function);  // another key during the hold
    loop.advance(300ms);
    keyDown(4, m::function, "h");
    loop.advance(1s);

    flags(0);
    flags(m::function | m::shift);  // Fn with shift never arms
    loop.advance(1s);

    flags(0);
    flags(m::function);  // switched off mid-hold
    hotkeys.resetFnLongPress();
    loop.advance(1s);
    EXPECT_TRUE(callbacks.empty());

    flags(0);
    hotkeys.voiceDictationHotkey = {0, m::function};  // the dictation hotkey is Fn itself
    EXPECT_TRUE(flags(m::function));
    loop.advance(1s);
    EXPECT_EQ(callbacks, Strings{"dictation"});
}

TEST_F(HotkeyManagerTest, FnLongPressDoesNothingOnceTheManagerIsGone) {
    auto manager = std::make_unique<HotkeyManager>(loop);
    int fired = 0;
    manager->voiceDictationFnLongPressEnabled = true;
    manager->onVoiceDictationHotkeyPressed = [&] { ++fired; };
    manager->handleEvent({Type::flagsChanged, 0, m::function, {}});
    manager.reset();
    loop.advance(1s);
    EXPECT_EQ(fired, 0);
}

TEST_F(HotkeyManagerTest, ForwardsKeysAndLeftButtonToTheMonitorsAndPassesThem) {
    using Monitored = MonitoredEvent::Type;
    auto monitors = std::make_shared<GlobalEventMonitors>(loop);
    std::vector<Monitored> seen;
    const auto record = [&](const MonitoredEvent& e) { seen.push_back(e.type); };
    ASSERT_TRUE(monitors->add(monitored_event::keyUp | monitored_event::keyDown | monitored_event::leftMouseUp |
                                  monitored_event::leftMouseDown,
                              record));
    hotkeys.monitors = monitors;
    auto source = std::make_shared<FakeGlobalInputSource>();
    hotkeys.start(source);

    EXPECT_FALSE(source->send({Type::keyUp, 50, 0, {}}));
    // A swallowed hotkey press is still seen by the observers.
    EXPECT_TRUE(source->send({Type::keyDown, 43, m::command, {}}));
    source->sendMouse({GlobalMouseEvent::Button::left, true, QPoint(10, 10), 0});
    source->sendMouse({GlobalMouseEvent::Button::left, false, QPoint(10, 10), 0});
    source->sendMouse({GlobalMouseEvent::Button::right, false, QPoint(10, 10), 0});
    EXPECT_EQ(seen, (std::vector<Monitored>{Monitored::keyUp, Monitored::keyDown, Monitored::leftMouseDown,
                                            Monitored::leftMouseUp}));
}

TEST_F(HotkeyManagerTest, KeyDownObserversSeeEveryKeyAndNeverSwallowOrStopAHotkey) {
    std::vector<KeyCode> first;
    std::vector<KeyCode> second;
    Subscription one = hotkeys.observeKeyDown([&](const GlobalInputEvent& e) { first.push_back(e.keyCode); });
    Subscription two;
    two = hotkeys.observeKeyDown([&](const GlobalInputEvent& e) {
        second.push_back(e.keyCode);
        if (e.keyCode == 53) two.reset();  // an observer may leave while it is called
    });
    EXPECT_TRUE(keyDown(43, m::command));  // the dashboard chord is still swallowed and fires
    EXPECT_EQ(callbacks, (Strings{"dashboard"}));
    EXPECT_FALSE(keyDown(12));
    EXPECT_FALSE(keyDown(53));
    EXPECT_FALSE(keyDown(53));
    hotkeys.handleEvent({Type::keyUp, 12, 0, {}});
    EXPECT_EQ(first, (std::vector<KeyCode>{43, 12, 53, 53}));
    EXPECT_EQ(second, (std::vector<KeyCode>{43, 12, 53}));
    // Paused hotkeys still let observers see the keys.
    HotkeyPause pause = hotkeys.pause();
    EXPECT_FALSE(keyDown(43, m::command));
    EXPECT_EQ(first.back(), 43);
    one.reset();
    EXPECT_FALSE(keyDown(53));
    EXPECT_EQ(first.size(), 5u);
}

TEST_F(HotkeyManagerTest, APauseHandsTheSourceNoChordsAndMatchesNothingUntilItsLastTokenGoes) {
    auto source = std::make_shared<FakeGlobalInputSource>();
    hotkeys.start(source);
    const std::vector<HotkeyConfig> chords = source->chords();
    ASSERT_FALSE(chords.empty());
    EXPECT_TRUE(flags(m::control | m::option));  // the voice chord is held when the pause begins

    HotkeyPause first = hotkeys.pause();
    EXPECT_TRUE(hotkeys.isPaused());
    EXPECT_TRUE(source->chords().empty());
    EXPECT_FALSE(source->send({Type::keyDown, 43, m::command, {}}));
    EXPECT_FALSE(keyDown(40, cmdOptShift));  // not even toggle-all
    EXPECT_FALSE(flags(0));
    EXPECT_FALSE(flags(m::control | m::option));
    {
        HotkeyPause second = hotkeys.pause();
        HotkeyPause moved = std::move(second);
        EXPECT_FALSE(second.active());
    }
    EXPECT_TRUE(hotkeys.isPaused());  // the first token still holds
    EXPECT_TRUE(source->chords().empty());
    hotkeys.refreshSwallowableChords();  // a hotkey written meanwhile does not end the pause
    EXPECT_TRUE(source->chords().empty());

    first.release();
    EXPECT_FALSE(first.active());
    EXPECT_FALSE(hotkeys.isPaused());
    EXPECT_EQ(source->chords(), chords);
    EXPECT_TRUE(source->send({Type::keyDown, 43, m::command, {}}));
    // The voice chord forgotten during the pause fires again on its next press.
    EXPECT_TRUE(flags(m::control | m::option));
    EXPECT_EQ(callbacks, (Strings{"voice", "dashboard", "voice"}));
    first.release();  // a second release is harmless
    EXPECT_FALSE(hotkeys.isPaused());
}

TEST_F(HotkeyManagerTest, APauseTokenMayOutliveItsManager) {
    auto manager = std::make_unique<HotkeyManager>(loop);
    HotkeyPause pause = manager->pause();
    manager.reset();
    EXPECT_FALSE(pause.active());
    pause.release();
}

}  // namespace
}  // namespace corvanta
