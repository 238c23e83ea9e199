#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Input/HotkeyManager.h"
#include "Platform/Fake/FakeGlobalInputSource.h"
#include "Settings/InputSettingsBindings.h"
#include "support/DashboardFixture.h"

namespace corvanta {
namespace {

namespace m = hotkey_modifier;
using Type = GlobalInputEvent::Type;

class InputSettingsBindingsTest : public ::testing::Test, public testing::DashboardFixture {
protected:
    InputSettingsBindingsTest() { hotkeys.start(source); }

    bool grabbed(const HotkeyConfig& chord) const {
        const auto& chords = source->chords();
        return std::find(chords.begin(), chords.end(), chord) != chords.end();
    }
    // Holds both modifier-only chords (voice: control+option, dictation: control+shift) at once.
    void holdBothVoiceChords() { source->send({Type::flagsChanged, 0, m::control | m::option | m::shift, ""}); }

    HotkeyManager hotkeys{loop};
    std::shared_ptr<FakeGlobalInputSource> source = std::make_shared<FakeGlobalInputSource>();
    InputSettingsBindings bindings{*storage, hotkeys, &gateway};
};

TEST_F(InputSettingsBindingsTest, HotkeySettersReachSettingsListenerAndGrabs) {
    const HotkeyConfig chord{15, m::command | m::shift};
    const HotkeyConfig old = hotkeys.toggleHotkey;
    bindings.hotkeys().setChord(HotkeyTarget::textInput, chord);
    EXPECT_EQ(settings().toggleHotkey, chord);
    EXPECT_EQ(hotkeys.toggleHotkey, chord);
    EXPECT_TRUE(grabbed(chord));
    EXPECT_FALSE(grabbed(old));

    bindings.hotkeys().setEnabled(HotkeyTarget::textInput, false);
    EXPECT_FALSE(settings().toggleHotkeyEnabled);
    EXPECT_FALSE(hotkeys.toggleHotkeyEnabled);
    EXPECT_FALSE(grabbed(chord));
    EXPECT_TRUE(savedAs("toggleHotkeyEnabled", false));

    bindings.hotkeys().setChord(HotkeyTarget::voiceDictation, HotkeyConfig{2, m::control});
    EXPECT_EQ(hotkeys.voiceDictationHotkey, (HotkeyConfig{2, m::control}));
    EXPECT_TRUE(grabbed(HotkeyConfig{2, m::control}));
}

TEST_F(InputSettingsBindingsTest, SwitchingOffClearsOnlyItsOwnHeldChord) {
    struct Case {
        HotkeyTarget target;
        bool enabled;
        bool voiceHeldAfter;
        bool dictationHeldAfter;
    };
    const Case cases[] = {
        {HotkeyTarget::voiceInput, false, false, true},
        {HotkeyTarget::voiceDictation, false, true, false},
        {HotkeyTarget::voiceInput, true, true, true},
        {HotkeyTarget::voiceDictation, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.target)) + (c.enabled ? " on" : " off"));
        bindings.hotkeys().setEnabled(HotkeyTarget::voiceInput, true);
        bindings.hotkeys().setEnabled(HotkeyTarget::voiceDictation, true);
        holdBothVoiceChords();
        ASSERT_TRUE(hotkeys.voiceModifiersPressed());
        ASSERT_TRUE(hotkeys.voiceDictationModifiersPressed());
        bindings.hotkeys().setEnabled(c.target, c.enabled);
        EXPECT_EQ(hotkeys.voiceModifiersPressed(), c.voiceHeldAfter);
        EXPECT_EQ(hotkeys.voiceDictationModifiersPressed(), c.dictationHeldAfter);
        source->send({Type::flagsChanged, 0, 0, ""});
    }
    // A new chord keeps both holds on these pages.
    holdBothVoiceChords();
    bindings.hotkeys().setChord(HotkeyTarget::voiceInput, HotkeyConfig{0, m::command | m::option});
    EXPECT_TRUE(hotkeys.voiceModifiersPressed());
    EXPECT_TRUE(hotkeys.voiceDictationModifiersPressed());
}

TEST_F(InputSettingsBindingsTest, FnLongPressSwitchResetsAPendingPressOnlyWhenTurnedOff) {
    bindings.setFnLongPressEnabled(true);
    EXPECT_TRUE(hotkeys.voiceDictationFnLongPressEnabled);
    int toggles = 0;
    hotkeys.onVoiceDictationHotkeyPressed = [&] { ++toggles; };
    source->send({Type::flagsChanged, 0, m::function, ""});
    bindings.setFnLongPressEnabled(false);
    EXPECT_FALSE(settings().voiceDictationFnLongPressEnabled);
    EXPECT_FALSE(hotkeys.voiceDictationFnLongPressEnabled);
    loop.advance(HotkeyManager::fnLongPressThreshold * 2);
    EXPECT_EQ(toggles, 0);  // the pending long press was cancelled

    bindings.setFnLongPressEnabled(true);
    source->send({Type::flagsChanged, 0, 0, ""});
    source->send({Type::flagsChanged, 0, m::function, ""});
    bindings.setFnLongPressEnabled(true);  // switching on resets nothing
    loop.advance(HotkeyManager::fnLongPressThreshold * 2);
    EXPECT_EQ(toggles, 1);
}

TEST_F(InputSettingsBindingsTest, SilenceTimeoutIsClampedAndNaNIgnored) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double typed;
        double stored;
    };
    const Case cases[] = {{150, 120}, {-3, 0}, {2.5, 2.5}, {0, 0}, {120, 120}, {inf, 120}, {-inf, 0},
                          {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (SilenceTimeout which : {SilenceTimeout::voiceInput, SilenceTimeout::voiceDictation}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            bindings.setSilenceTimeout(which, c.typed);
            EXPECT_EQ(bindings.silenceTimeout(which), c.stored);  // NaN keeps the -inf case's 0
        }
    }
    bindings.setSilenceTimeout(SilenceTimeout::voiceInput, 7.5);
    bindings.setSilenceTimeout(SilenceTimeout::voiceInput, std::nan(""));
    EXPECT_EQ(settings().voiceInputSilenceTimeoutSeconds, 7.5);
    EXPECT_TRUE(savedAs("voiceInputSilenceTimeoutSeconds", 7.5));
}

TEST_F(InputSettingsBindingsTest, CorrectAndPolishExcludeEachOtherInOneSave) {
    bindings.setPolishEnabled(true);
    EXPECT_TRUE(settings().voiceDictationPolishEnabled);
    EXPECT_FALSE(settings().voiceDictationCorrectionEnabled);

    int publishes = 0;
    Subscription counting = storage->subscribeChanges([&] { ++publishes; });
    bindings.setCorrectionEnabled(true);
    EXPECT_EQ(publishes, 1);
    EXPECT_TRUE(settings().voiceDictationCorrectionEnabled);
    EXPECT_FALSE(settings().voiceDictationPolishEnabled);
    ASSERT_TRUE(savedAs("voiceDictationCorrectionEnabled", true));
    EXPECT_TRUE(savedAs("voiceDictationPolishEnabled", false));

    // Format and switching off touch nothing else.
    bindings.setFormattingEnabled(false);
    bindings.setCorrectionEnabled(false);
    EXPECT_FALSE(settings().voiceDictationPolishEnabled);
    EXPECT_FALSE(settings().voiceDictationFormattingEnabled);
    bindings.setFormattingEnabled(true);
    EXPECT_FALSE(settings().voiceDictationCorrectionEnabled);
}

TEST_F(InputSettingsBindingsTest, PreferenceGetterIsExactAndSetterPushesToTheGateway) {
    const std::pair<const char*, DictationModelPreference> stored[] = {
        {"quality", DictationModelPreference::quality}, {"Quality", DictationModelPreference::speed},
        {" quality", DictationModelPreference::speed}, {"", DictationModelPreference::speed},
        {"speed", DictationModelPreference::speed}};
    for (const auto& [raw, expected] : stored) {
        change([&](AppSettings& s) { s.voiceDictationPreference = raw; });
        EXPECT_EQ(bindings.preference(), expected) << raw;
    }
    bindings.setPreference(DictationModelPreference::quality);
    EXPECT_EQ(settings().voiceDictationPreference, "quality");
    EXPECT_EQ(gateway.settings()->dictationModelPreference, DictationModelPreference::quality);
    bindings.setPreference(DictationModelPreference::speed);
    EXPECT_EQ(gateway.settings()->dictationModelPreference, DictationModelPreference::speed);
    EXPECT_TRUE(savedAs("voiceDictationPreference", "speed"));
}

TEST_F(InputSettingsBindingsTest, HighlightAndEffectiveLanguage) {
    EXPECT_EQ(hotkeyHighlightText(HotkeyTarget::textInput, HotkeyTarget::textInput), "Updated");
    EXPECT_EQ(hotkeyHighlightText(HotkeyTarget::voiceInput, HotkeyTarget::textInput), std::nullopt);
    EXPECT_EQ(hotkeyHighlightText(std::nullopt, HotkeyTarget::voiceDictation), std::nullopt);

    change([](AppSettings& s) { s.appLanguage = "ja"; });
    EXPECT_EQ(bindings.triggerLanguage(), AppLanguage::ja);
    change([](AppSettings& s) { s.appLanguage = "klingon"; });
    EXPECT_EQ(bindings.triggerLanguage(), AppLanguage::en);
}

TEST_F(InputSettingsBindingsTest, TriggerListsAreNormalizedBeforeTheyAreStored) {
    for (TriggerList list : {TriggerList::textInputImage, TriggerList::voiceInputEdit}) {
        bindings.setTriggers(list, {"  Paint me ", "paint ME", "", "  "});
        EXPECT_EQ(bindings.triggers(list), (std::vector<std::string>{"Paint me"}));
    }
    EXPECT_TRUE(savedAs("voiceInputEditTriggers", nlohmann::json::array({"Paint me"})));
}

}  // namespace
}  // namespace corvanta
