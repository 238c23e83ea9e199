#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Settings/HotkeyPagesModel.h"
#include "Settings/PageTexts.h"
#include "support/DashboardFixture.h"
#include "Input/HotkeyManager.h"
#include "PageTestSupport.h"
#include "Platform/Fake/FakeGlobalInputSource.h"
#include "support/FakeImmersivePanelControl.h"

namespace corvanta::testing {
namespace {

namespace m = hotkey_modifier;

class HotkeyPagesTest : public ::testing::Test {
protected:
    HotkeyPagesTest() { hotkeys.start(source); }

    std::unique_ptr<HotkeysPageModel> hotkeysPage(std::optional<HotkeyTarget> highlighted = std::nullopt) {
        return std::make_unique<HotkeysPageModel>(fixture.storage, hotkeys, &fixture.gateway,
                                                  [this](bool on) { toasts.push_back(on); }, highlighted);
    }
    bool grabbed(const HotkeyConfig& chord) const {
        const auto& chords = source->chords();
        return std::find(chords.begin(), chords.end(), chord) != chords.end();
    }

    DashboardFixture fixture;
    HotkeyManager hotkeys{fixture.loop};
    std::shared_ptr<FakeGlobalInputSource> source = std::make_shared<FakeGlobalInputSource>();
    std::vector<bool> toasts;
};

TEST_F(HotkeyPagesTest, MasterSwitchPausesEverythingAndShowsTheToast) {
    auto page = hotkeysPage();
    const HotkeyConfig dashboard = hotkeys.dashboardHotkey;
    ASSERT_TRUE(grabbed(dashboard));
    page->setHotkeysEnabled(false);
    EXPECT_FALSE(fixture.settings().hotkeysEnabled);
    EXPECT_FALSE(hotkeys.hotkeysEnabled);
    EXPECT_FALSE(grabbed(dashboard));
    EXPECT_EQ(page->statusWord(), "Paused");
    EXPECT_DOUBLE_EQ(page->groupOpacity(), 0.6);
    page->setHotkeysEnabled(true);
    EXPECT_TRUE(grabbed(dashboard));
    EXPECT_EQ(page->statusWord(), "Active");
    EXPECT_EQ(toasts, (std::vector<bool>{false, true}));
    EXPECT_TRUE(fixture.savedAs("hotkeysEnabled", true));
}

TEST_F(HotkeyPagesTest, StatusWordInEachLanguage) {
    auto page = hotkeysPage();
    page->setHotkeysEnabled(false);
    struct Case {
        const char* code;
        std::string paused;
    };
    for (const Case& c : {Case{"en", "Paused"}, Case{"zh", "暂停"},
                          Case{"ja", uitext::localizedText("Paused", AppLanguage::ja).value_or("Paused")}}) {
        fixture.change([&](AppSettings& s) { s.appLanguage = c.code; });
        EXPECT_EQ(page->statusWord(), c.paused) << c.code;
    }
    fixture.change([](AppSettings& s) { s.appLanguage = "zh-Hant"; });
    EXPECT_FALSE(page->statusWord().empty());
}

TEST_F(HotkeyPagesTest, RestoreDefaultsResetsHotkeysAndOptionsInOnePublishAndLeavesTheRest) {
    auto page = hotkeysPage();
    const HotkeyConfig custom{96, m::control};
    page->setChord(HotkeyTarget::cancel, custom);
    ASSERT_TRUE(grabbed(custom));
    page->setEnabled(HotkeyTarget::autoReply, false);
    page->setHotkeysEnabled(false);
    fixture.change([&](AppSettings& s) {
        s.toggleHotkey = HotkeyConfig{97, 0};
        s.voiceDictationFnLongPressEnabled = true;
        s.voiceInputSilenceTimeoutSeconds = 3.0;
        s.voiceDictationPolishEnabled = true;
        s.voiceDictationPreference = "quality";
        s.immersiveHotkey = HotkeyConfig{98, m::option};
        s.immersiveBackgroundOpacity = 0.3;
        s.immersiveAutoSendScreenshot = true;
        s.videoHotkey = HotkeyConfig{99, m::shift};
    });
    fixture.gateway.update([](GatewaySettings& g) { g.dictationModelPreference = DictationModelPreference::quality; });
    toasts.clear();

    PublishCounter publishes(*fixture.storage);
    page->restoreDefaults();
    EXPECT_EQ(publishes.count, 1);

    const AppSettings& d = AppSettings::defaultSettings();
    const AppSettings& s = fixture.settings();
    EXPECT_EQ(s.cancelHotkey, d.cancelHotkey);
    EXPECT_EQ(s.toggleHotkey, (HotkeyConfig{50, 0}));
    EXPECT_EQ(s.immersiveHotkey, d.immersiveHotkey);
    EXPECT_TRUE(s.autoReplyHotkeyEnabled);
    EXPECT_TRUE(s.hotkeysEnabled);
    EXPECT_FALSE(s.voiceDictationFnLongPressEnabled);
    EXPECT_DOUBLE_EQ(s.voiceInputSilenceTimeoutSeconds, 1.0);
    EXPECT_FALSE(s.voiceDictationPolishEnabled);
    EXPECT_EQ(s.voiceDictationPreference, "speed");
    // Untouched.
    EXPECT_DOUBLE_EQ(s.immersiveBackgroundOpacity, 0.3);
    EXPECT_TRUE(s.immersiveAutoSendScreenshot);
    EXPECT_EQ(s.videoHotkey, (HotkeyConfig{99, m::shift}));
    // The listener and the grabs follow.
    EXPECT_EQ(hotkeys.cancelHotkey, d.cancelHotkey);
    EXPECT_TRUE(hotkeys.hotkeysEnabled);
    EXPECT_FALSE(grabbed(custom));
    EXPECT_TRUE(grabbed(d.immersiveHotkey));
    EXPECT_EQ(fixture.gateway.settings()->dictationModelPreference, DictationModelPreference::speed);
    EXPECT_EQ(toasts, std::vector<bool>{true});
    EXPECT_TRUE(fixture.savedAs("voiceDictationPreference", "speed"));
}

TEST_F(HotkeyPagesTest, RowsAndHighlight) {
    const auto rows = HotkeysPageModel::rows();
    std::vector<std::string> groups;
    for (const auto& row : rows) groups.push_back(row.group);
    EXPECT_EQ(groups, (std::vector<std::string>{"GENERAL", "GENERAL", "CAPTURE", "AUTOMATION", "AUTOMATION"}));
    struct Case {
        std::optional<HotkeyTarget> highlighted;
        int rowsMarked;
    };
    for (const Case& c : {Case{HotkeyTarget::autoReply, 1}, Case{HotkeyTarget::immersive, 0}, Case{std::nullopt, 0}}) {
        auto page = hotkeysPage(c.highlighted);
        int marked = 0;
        for (const auto& row : rows) marked += page->isHighlighted(row.target) ? 1 : 0;
        EXPECT_EQ(marked, c.rowsMarked);
    }
    EXPECT_TRUE(hotkeysPage(HotkeyTarget::autoReply)->isHighlighted(HotkeyTarget::autoReply));
}

// ---- Mini window -------------------------------------------------------------------------------

TEST(PercentString, RoundsHalvesAwayFromZero) {
    for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
             {0.6, "60%"}, {0.2, "20%"}, {0.345, "35%"}, {1.0, "100%"}, {0.855, "86%"}, {0.3, "30%"}, {0.9, "90%"}}) {
        EXPECT_EQ(percentString(value), text) << value;
    }
}

TEST_F(HotkeyPagesTest, MiniWindowOpacityClampsAndTheSwitchMirrorsThePanel) {
    auto panel = std::make_shared<FakeImmersivePanelControl>();
    ImmersivePageModel page(fixture.storage, hotkeys, panel, HotkeyTarget::immersive);
    for (const auto& [input, stored] :
         std::vector<std::pair<double, double>>{{0.1, 0.2}, {0.2, 0.2}, {1.3, 1.0}, {0.45, 0.45}}) {
        page.setBackgroundOpacity(input);
        EXPECT_DOUBLE_EQ(fixture.settings().immersiveBackgroundOpacity, stored) << input;
    }
    EXPECT_TRUE(page.isHighlighted());

    EXPECT_FALSE(page.smallWindowEnabled());
    page.setSmallWindowEnabled(true);
    page.setSmallWindowEnabled(true);  // already shown: nothing more
    EXPECT_EQ(panel->calls, std::vector<std::string>{"show"});
    panel->setActiveElsewhere(false);  // the hotkey closed it
    EXPECT_FALSE(page.smallWindowEnabled());
    page.setSmallWindowEnabled(false);
    EXPECT_EQ(panel->calls, std::vector<std::string>{"show"});
    page.setSmallWindowEnabled(true);
    page.setSmallWindowEnabled(false);
    EXPECT_EQ(panel->calls, (std::vector<std::string>{"show", "show", "hide"}));

    panel->setActiveElsewhere(true);
    ImmersivePageModel shown(fixture.storage, hotkeys, panel, std::nullopt);
    EXPECT_TRUE(shown.smallWindowEnabled());
    EXPECT_FALSE(shown.isHighlighted());
}

TEST_F(HotkeyPagesTest, MiniWindowHotkeyGoesThroughTheListenerAndTheGrabs) {
    ImmersivePageModel page(fixture.storage, hotkeys, nullptr, std::nullopt);
    const HotkeyConfig chord{96, m::command | m::shift};
    page.setHotkey(chord);
    EXPECT_EQ(hotkeys.immersiveHotkey, chord);
    EXPECT_TRUE(grabbed(chord));
    page.setHotkeyEnabled(false);
    EXPECT_FALSE(hotkeys.immersiveHotkeyEnabled);
    EXPECT_FALSE(grabbed(chord));
    fixture.change([](AppSettings& s) { s.hotkeysEnabled = false; });
    EXPECT_DOUBLE_EQ(page.hotkeySectionOpacity(), 0.6);
}

}  // namespace
}  // namespace corvanta::testing
