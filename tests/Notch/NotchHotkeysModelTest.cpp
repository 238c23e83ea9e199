#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Input/HotkeyManager.h"
#include "Notch/NotchHotkeysModel.h"
#include "Notch/TextSelectionControl.h"
#include "Platform/Fake/FakeGlobalInputSource.h"
#include "Storage/StorageManager.h"
#include "support/FakeImmersivePanelControl.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

namespace m = hotkey_modifier;
using Type = GlobalInputEvent::Type;

struct RecordingToolbox final : TextSelectionControl {
    std::vector<std::string> calls;
    void startTextSelection() override { calls.emplace_back("start"); }
    void stopTextSelection() override { calls.emplace_back("stop"); }
};

// The model over real settings and a real hotkey listener on a fake event source.
class NotchHotkeysModelTest : public ::testing::Test {
protected:
    NotchHotkeysModelTest() { hotkeys.start(input); }

    NotchHotkeyServices services() {
        NotchHotkeyServices result;
        result.storage = storage.get();
        result.hotkeys = &hotkeys;
        result.textSelection = &toolbox;
        result.immersivePanel = &panel;
        return result;
    }

    // Holds control, option and shift: the default voice and dictation chords are both down.
    void holdBothVoiceChords() { input->send({Type::flagsChanged, 0, m::control | m::option | m::shift, ""}); }

    testing::TempDir dir;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), loop, nullptr, nullptr});
    std::shared_ptr<FakeGlobalInputSource> input = std::make_shared<FakeGlobalInputSource>();
    HotkeyManager hotkeys{loop};
    RecordingToolbox toolbox;
    testing::FakeImmersivePanelControl panel;
};

TEST_F(NotchHotkeysModelTest, AVoiceSwitchTurnedOffForgetsOnlyItsOwnHeldChord) {
    NotchHotkeysModel model(services());
    struct Case {
        NotchHotkeyRow row;
        bool on;
        bool voiceHeldAfter;
        bool dictationHeldAfter;
    };
    const Case cases[] = {
        {NotchHotkeyRow::voiceInput, false, false, true},
        {NotchHotkeyRow::voiceDictation, false, true, false},
        {NotchHotkeyRow::voiceInput, true, true, true},
        {NotchHotkeyRow::voiceDictation, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NotchHotkeysModel::title(c.row, true) + (c.on ? " on" : " off"));
        model.set(NotchHotkeyRow::voiceInput, true);
        model.set(NotchHotkeyRow::voiceDictation, true);
        holdBothVoiceChords();
        ASSERT_TRUE(hotkeys.voiceModifiersPressed());
        ASSERT_TRUE(hotkeys.voiceDictationModifiersPressed());
        model.set(c.row, c.on);
        EXPECT_EQ(model.isOn(c.row), c.on);
        EXPECT_EQ(hotkeys.voiceModifiersPressed(), c.voiceHeldAfter);
        EXPECT_EQ(hotkeys.voiceDictationModifiersPressed(), c.dictationHeldAfter);
        input->send({Type::flagsChanged, 0, 0, ""});
    }
}

TEST_F(NotchHotkeysModelTest, TheMasterSwitchForgetsBothHeldChordsEitherWayAndOffCancelsAnFnLongPress) {
    using namespace std::chrono_literals;
    NotchHotkeyServices withToast = services();
    std::vector<bool> toasts;
    withToast.showHotkeyStatus = [&toasts](bool enabled) { toasts.push_back(enabled); };
    NotchHotkeysModel model(withToast);
    model.set(NotchHotkeyRow::voiceInput, true);
    model.set(NotchHotkeyRow::voiceDictation, true);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        model.set(NotchHotkeyRow::hotkeys, true);
        holdBothVoiceChords();
        ASSERT_TRUE(hotkeys.voiceModifiersPressed());
        ASSERT_TRUE(hotkeys.voiceDictationModifiersPressed());
        model.set(NotchHotkeyRow::hotkeys, on);
        EXPECT_FALSE(hotkeys.voiceModifiersPressed());
        EXPECT_FALSE(hotkeys.voiceDictationModifiersPressed());
        EXPECT_EQ(hotkeys.hotkeysEnabled, on);
        EXPECT_EQ(storage->settings().hotkeysEnabled, on);
        input->send({Type::flagsChanged, 0, 0, ""});
    }
    EXPECT_EQ(toasts, (std::vector<bool>{true, true, true, false}));

    // A long press of Fn that is under way when the switch goes off never starts dictation; the
    // same press left alone does.
    int dictations = 0;
    hotkeys.onVoiceDictationHotkeyPressed = [&dictations] { ++dictations; };
    hotkeys.voiceDictationFnLongPressEnabled = true;
    for (const bool switchedOff : {false, true}) {
        SCOPED_TRACE(switchedOff ? "switched off during the press" : "left alone");
        model.set(NotchHotkeyRow::hotkeys, true);
        dictations = 0;
        input->send({Type::flagsChanged, 0, m::function, ""});
        if (switchedOff) {
            model.set(NotchHotkeyRow::hotkeys, false);
            model.set(NotchHotkeyRow::hotkeys, true);
        }
        loop.advance(HotkeyManager::fnLongPressThreshold + 100ms);
        EXPECT_EQ(dictations, switchedOff ? 0 : 1);
        input->send({Type::flagsChanged, 0, 0, ""});
        loop.runUntilIdle();
    }
}

TEST_F(NotchHotkeysModelTest, TheMiniWindowSwitchShowsThePanelsStateAndActsOnlyOnADifference) {
    NotchHotkeysModel model(services());
    EXPECT_TRUE(model.isAvailable(NotchHotkeyRow::miniWindow));
    struct Case {
        bool activeBefore;  // the panel's state, set elsewhere
        bool wanted;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, true, {"show"}},
        {true, false, {"hide"}},
        {true, true, {}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.activeBefore) + " -> " + std::to_string(c.wanted));
        panel.setActiveElsewhere(c.activeBefore);
        panel.calls.clear();
        EXPECT_EQ(model.isOn(NotchHotkeyRow::miniWindow), c.activeBefore);
        model.set(NotchHotkeyRow::miniWindow, c.wanted);
        EXPECT_EQ(panel.calls, c.calls);
        EXPECT_EQ(model.isOn(NotchHotkeyRow::miniWindow), c.wanted);
    }
}

TEST_F(NotchHotkeysModelTest, ObserversHearThePanelAndTheSettingsUntilTheSubscriptionEnds) {
    NotchHotkeysModel model(services());
    int changes = 0;
    {
        const Subscription subscription = model.observe([&changes] { ++changes; });
        const int initial = changes;
        panel.setActiveElsewhere(true);
        EXPECT_EQ(changes, initial + 1);
        storage->updateSettings([](AppSettings& s) { s.voiceHotkeyEnabled = !s.voiceHotkeyEnabled; });
        EXPECT_EQ(changes, initial + 2);
    }
    const int ended = changes;
    panel.setActiveElsewhere(false);
    storage->updateSettings([](AppSettings& s) { s.voiceHotkeyEnabled = !s.voiceHotkeyEnabled; });
    EXPECT_EQ(changes, ended);
}

TEST_F(NotchHotkeysModelTest, WithoutAPanelTheMiniWindowIsOffDisabledAndInert) {
    NotchHotkeyServices without = services();
    without.immersivePanel = nullptr;
    NotchHotkeysModel model(without);
    EXPECT_FALSE(model.isAvailable(NotchHotkeyRow::miniWindow));
    EXPECT_FALSE(model.isOn(NotchHotkeyRow::miniWindow));
    model.set(NotchHotkeyRow::miniWindow, true);
    EXPECT_TRUE(panel.calls.empty());
    EXPECT_TRUE(model.isAvailable(NotchHotkeyRow::voiceInput));
}

TEST_F(NotchHotkeysModelTest, TheToolboxSwitchWritesItsSettingAndRunsTheToolbox) {
    NotchHotkeysModel model(services());
    struct Case {
        bool on;
        std::string call;
    };
    const Case cases[] = {{true, "start"}, {true, "start"}, {false, "stop"}, {true, "start"}};
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        model.set(NotchHotkeyRow::textSelection, c.on);
        expected.push_back(c.call);
        EXPECT_EQ(storage->settings().textSelectionEnabled, c.on);
        EXPECT_EQ(model.isOn(NotchHotkeyRow::textSelection), c.on);
        EXPECT_EQ(toolbox.calls, expected);
    }
}

}  // namespace
}  // namespace corvanta
