#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Input/HotkeyManager.h"
#include "Input/HotkeyWrites.h"
#include "Platform/Fake/FakeGlobalInputSource.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

namespace m = hotkey_modifier;
using Type = GlobalInputEvent::Type;
using testing::TempDir;

class HotkeyWritesTest : public ::testing::Test {
protected:
    HotkeyWritesTest() {
        hotkeys.onVoiceHotkeyPressed = [this] { ++voicePresses; };
        hotkeys.start(source);
    }

    std::unique_ptr<StorageManager> openStorage() {
        return std::make_unique<StorageManager>(StorageManager::Dependencies{
            StoragePaths::underBases(folder / "config", folder / "data"), loop, nullptr, nullptr});
    }

    bool grabbed(const HotkeyConfig& chord) const {
        const auto& chords = source->chords();
        return std::find(chords.begin(), chords.end(), chord) != chords.end();
    }

    TempDir folder;
    ManualMainLoop loop;
    std::unique_ptr<StorageManager> storage = openStorage();
    HotkeyManager hotkeys{loop};
    std::shared_ptr<FakeGlobalInputSource> source = std::make_shared<FakeGlobalInputSource>();
    HotkeyWrites writes{*storage, hotkeys};
    int voicePresses = 0;
};

TEST_F(HotkeyWritesTest, EveryHotkeyReachesTheSettingsTheListenerAndTheGrabs) {
    struct Case {
        HotkeyTarget target;
        HotkeyConfig AppSettings::*settingsChord;
        bool AppSettings::*settingsEnabled;
        HotkeyConfig HotkeyManager::*listenerChord;
        bool HotkeyManager::*listenerEnabled;
    };
    using S = AppSettings;
    using H = HotkeyManager;
    const Case cases[] = {
        {HotkeyTarget::openDashboard, &S::dashboardHotkey, &S::dashboardHotkeyEnabled, &H::dashboardHotkey,
         &H::dashboardHotkeyEnabled},
        {HotkeyTarget::textInput, &S::toggleHotkey, &S::toggleHotkeyEnabled, &H::toggleHotkey,
         &H::toggleHotkeyEnabled},
        {HotkeyTarget::textSelectionToggle, &S::textSelectionHotkey, &S::textSelectionHotkeyEnabled,
         &H::textSelectionHotkey, &H::textSelectionHotkeyEnabled},
        {HotkeyTarget::voiceInput, &S::voiceHotkey, &S::voiceHotkeyEnabled, &H::voiceHotkey, &H::voiceHotkeyEnabled},
        {HotkeyTarget::voiceDictation, &S::voiceDictationHotkey, &S::voiceDictationHotkeyEnabled,
         &H::voiceDictationHotkey, &H::voiceDictationHotkeyEnabled},
        {HotkeyTarget::autoReply, &S::autoReplyHotkey, &S::autoReplyHotkeyEnabled, &H::autoReplyHotkey,
         &H::autoReplyHotkeyEnabled},
        {HotkeyTarget::immersive, &S::immersiveHotkey, &S::immersiveHotkeyEnabled, &H::immersiveHotkey,
         &H::immersiveHotkeyEnabled},
        {HotkeyTarget::immersiveScreenshot, &S::immersiveScreenshotHotkey, &S::immersiveScreenshotHotkeyEnabled,
         &H::immersiveScreenshotHotkey, &H::immersiveScreenshotHotkeyEnabled},
        {HotkeyTarget::cancel, &S::cancelHotkey, &S::cancelHotkeyEnabled, &H::cancelHotkey, &H::cancelHotkeyEnabled},
        {HotkeyTarget::toggleAllHotkeys, &S::toggleAllHotkeysHotkey, &S::toggleAllHotkeysHotkeyEnabled,
         &H::toggleAllHotkeysHotkey, &H::toggleAllHotkeysHotkeyEnabled},
    };
    std::uint16_t nextKey = 96;  // function keys: no default hotkey uses them
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.target)));
        const HotkeyConfig old = storage->settings().*c.settingsChord;
        const HotkeyConfig chord{nextKey++, m::command | m::shift};
        writes.setChord(c.target, chord);
        EXPECT_EQ(storage->settings().*c.settingsChord, chord);
        EXPECT_EQ(hotkeys.*c.listenerChord, chord);
        EXPECT_EQ(writes.chord(c.target), chord);
        EXPECT_TRUE(grabbed(chord));
        EXPECT_FALSE(grabbed({old.keyCode, old.modifiers & m::relevantMask}));

        writes.setEnabled(c.target, false);
        EXPECT_FALSE(storage->settings().*c.settingsEnabled);
        EXPECT_FALSE(hotkeys.*c.listenerEnabled);
        EXPECT_FALSE(writes.isEnabled(c.target));
        EXPECT_FALSE(grabbed(chord));
        writes.setEnabled(c.target, true);
        EXPECT_TRUE(grabbed(chord));
    }

    // Every write scheduled the save: a fresh storage reads the new chords.
    const HotkeyConfig dashboard = storage->settings().dashboardHotkey;
    writes.setFnLongPressEnabled(true);
    EXPECT_TRUE(hotkeys.voiceDictationFnLongPressEnabled);
    storage.reset();
    storage = openStorage();
    EXPECT_EQ(storage->settings().dashboardHotkey, dashboard);
    EXPECT_EQ(storage->settings().toggleAllHotkeysHotkey.keyCode, 105);
    EXPECT_TRUE(storage->settings().voiceDictationFnLongPressEnabled);
}

TEST_F(HotkeyWritesTest, TheMasterSwitchLeavesOnlyToggleAllGrabbed) {
    writes.setHotkeysEnabled(false);
    EXPECT_FALSE(storage->settings().hotkeysEnabled);
    EXPECT_FALSE(hotkeys.hotkeysEnabled);
    EXPECT_EQ(source->chords(), (std::vector<HotkeyConfig>{storage->settings().toggleAllHotkeysHotkey}));
    writes.setHotkeysEnabled(true);
    EXPECT_TRUE(grabbed(storage->settings().dashboardHotkey));
}

TEST_F(HotkeyWritesTest, ChangingTheVoiceChordForgetsThatItIsHeld) {
    const auto flags = [this](std::uint64_t held) {
        return source->send({Type::flagsChanged, 0, held, {}});
    };
    flags(m::control | m::option);
    ASSERT_EQ(voicePresses, 1);
    // Written while held: the same modifiers pressed again count as a new press of the new chord.
    writes.setChord(HotkeyTarget::voiceInput, {0, m::control | m::option});
    flags(m::control | m::option);
    EXPECT_EQ(voicePresses, 2);
}

}  // namespace
}  // namespace corvanta
