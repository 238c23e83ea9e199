#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>
#include <string>
#include <vector>

#include "Dashboard/DashboardModel.h"
#include "Dashboard/HelpContent.h"
#include "Storage/SettingsTestSupport.h"
#include "support/DashboardFixture.h"

namespace corvanta {
namespace {

using testing::DashboardFixture;
using testing::ScopedEnvironmentVariable;

class DashboardModelTest : public ::testing::Test, public DashboardFixture {
protected:
    DashboardModel model{storage, &gateway, DashboardTab::settings};
};

// ---- Language ---------------------------------------------------------------------------------

TEST_F(DashboardModelTest, StoredLanguageCodeGivesSelectionLabelAndTwoLanguageRule) {
    struct Case {
        std::string stored;
        AppLanguage selection;
        std::string label;
        bool isEnglish;
    };
    const std::vector<Case> cases = {
        {"en", AppLanguage::en, "English", true},          {"zh", AppLanguage::zh, "简体中文", false},
        {"zh-Hant", AppLanguage::zhHant, "繁體中文", false}, {"ja", AppLanguage::ja, "日本語", true},
        {"ko", AppLanguage::ko, "한국어", true},            {"es", AppLanguage::es, "Español", true},
        {"fr", AppLanguage::en, "English", true},          {"ZH", AppLanguage::en, "English", true},
        {"", AppLanguage::en, "English", true},
    };
    for (const Case& c : cases) {
        change([&](AppSettings& settings) { settings.appLanguage = c.stored; });
        EXPECT_EQ(model.languageSelection(), c.selection) << c.stored;
        EXPECT_EQ(model.currentLanguageLabel(), c.label) << c.stored;
        EXPECT_EQ(model.isEnglish(), c.isEnglish) << c.stored;
    }
}

TEST_F(DashboardModelTest, FollowingTheSystemReadsTheSystemLanguage) {
    ScopedEnvironmentVariable language("LANGUAGE", std::string("zh_TW"));
    change([](AppSettings& settings) {
        settings.followSystemLanguage = true;
        settings.appLanguage = "en";
    });
    EXPECT_FALSE(model.isEnglish());
    EXPECT_EQ(model.currentLanguageLabel(), systemLanguageDisplayName());
    EXPECT_EQ(model.languageSelection(), AppLanguage::en);  // the stored code, not the system's

    ScopedEnvironmentVariable other("LANGUAGE", std::string("de_DE"));
    change([](AppSettings&) {});
    EXPECT_TRUE(model.isEnglish());  // a language of none of the six counts as English
}

TEST_F(DashboardModelTest, ChoosingALanguageStopsFollowingTheSystemAndTheSystemItemResumesIt) {
    change([](AppSettings& settings) { settings.followSystemLanguage = true; });
    model.setLanguageSelection(AppLanguage::zhHant);
    EXPECT_FALSE(settings().followSystemLanguage);
    EXPECT_EQ(settings().appLanguage, "zh-Hant");
    EXPECT_TRUE(savedAs("appLanguage", "zh-Hant"));

    model.useSystemLanguage();
    EXPECT_TRUE(settings().followSystemLanguage);
    EXPECT_EQ(settings().appLanguage, "zh-Hant");
    EXPECT_TRUE(savedAs("followSystemLanguage", true));
}

// ---- Model preference -------------------------------------------------------------------------

TEST_F(DashboardModelTest, OnlyExactlyQualityReadsAsQuality) {
    const std::vector<std::pair<std::string, VisionModelPreference>> cases = {
        {"quality", VisionModelPreference::quality}, {"speed", VisionModelPreference::speed},
        {"Quality", VisionModelPreference::speed},   {"", VisionModelPreference::speed},
        {" quality", VisionModelPreference::speed},  {"fast", VisionModelPreference::speed}};
    for (const auto& [stored, expected] : cases) {
        change([&](AppSettings& settings) { settings.visionModelPreference = stored; });
        EXPECT_EQ(model.modelPreference(), expected) << '"' << stored << '"';
    }
}

TEST_F(DashboardModelTest, ChoosingAPreferenceStoresSavesAndReordersTheGatewayAtOnce) {
    GatewaySettings expected = *gateway.settings();
    // A scrambled order shows that the gateway rebuilt it.
    gateway.update([](GatewaySettings& settings) { settings.visionModels.clear(); });

    model.setModelPreference(VisionModelPreference::quality);
    expected.visionModelPreference = VisionModelPreference::quality;
    expected.applyVisionModelPreference();
    EXPECT_EQ(settings().visionModelPreference, "quality");
    EXPECT_EQ(gateway.settings()->visionModelPreference, VisionModelPreference::quality);
    EXPECT_EQ(gateway.settings()->visionModels, expected.visionModels);
    EXPECT_TRUE(savedAs("visionModelPreference", "quality"));

    model.setModelPreference(VisionModelPreference::speed);
    expected.visionModelPreference = VisionModelPreference::speed;
    expected.applyVisionModelPreference();
    EXPECT_EQ(settings().visionModelPreference, "speed");
    EXPECT_EQ(gateway.settings()->visionModels, expected.visionModels);
    EXPECT_TRUE(savedAs("visionModelPreference", "speed"));
}

// ---- State ------------------------------------------------------------------------------------

TEST_F(DashboardModelTest, AppearingOnTheDesktopPetMovesToTheNotchIsland) {
    for (DashboardTab tab : kAllDashboardTabs) {
        DashboardModel other(storage, &gateway, tab);
        EXPECT_EQ(other.selection(), tab);
        other.handleAppear();
        EXPECT_EQ(other.selection(), tab == DashboardTab::desktopPet ? DashboardTab::notchIsland : tab);
    }
}

// A change of the look bumps the revision, a change of the interface language asks for a rebuild,
// anything else is an in-place publish; selection and help flag survive all of them.
TEST_F(DashboardModelTest, SettingsPublishesAreSortedIntoThemeLanguageAndInPlaceChanges) {
    model.select(DashboardTab::history);
    model.setShowingHelp(true);
    QSignalSpy revisions(&model, &DashboardModel::themeRevisionChanged);
    QSignalSpy languages(&model, &DashboardModel::interfaceLanguageChanged);
    QSignalSpy publishes(&model, &DashboardModel::settingsPublished);

    change([](AppSettings& settings) { settings.userDisplayName = "Ada"; });
    EXPECT_EQ((std::vector<int>{int(revisions.size()), int(languages.size()), int(publishes.size())}),
              (std::vector<int>{0, 0, 1}));

    change([](AppSettings& settings) { settings.dashboardThemeStyle = "noir"; });
    EXPECT_EQ(model.themeRevision(), 1);
    EXPECT_EQ(revisions.size(), 1);
    change([](AppSettings& settings) { settings.dashboardThemeStyle = "noir"; });  // unchanged look
    EXPECT_EQ(model.themeRevision(), 1);

    change([](AppSettings& settings) { settings.appLanguage = "ja"; });
    EXPECT_EQ(languages.size(), 1);
    EXPECT_EQ(model.themeRevision(), 1);

    EXPECT_EQ(model.selection(), DashboardTab::history);
    EXPECT_TRUE(model.showingHelp());
}

// ---- Titles -----------------------------------------------------------------------------------

TEST(DashboardTitles, SidebarTitlesInEachInterfaceLanguage) {
    struct Row {
        AppLanguage language;
        std::vector<std::string> titles;  // sidebar order
    };
    const std::vector<Row> rows = {
        {AppLanguage::en,
         {"Text Selection", "Text Input", "Hotkeys", "Voice Input", "Voice Dictation", "Providers", "History",
          "Notch Island", "Mini Window", "Vodiro", "Settings"}},
        {AppLanguage::zh,
         {"划词选择", "文本输入", "快捷键", "语音输入", "语音听写", "模型服务", "历史", "灵动岛", "迷你窗口", "剪影",
          "设置"}},
    };
    for (const Row& row : rows) {
        uitext::setCurrentLanguage(row.language);
        std::vector<std::string> titles;
        for (const SidebarEntry& entry : sidebarEntries()) titles.push_back(dashboardTabTitle(entry.tab));
        EXPECT_EQ(titles, row.titles);
    }

    // The three titles the sidebar resolves itself.
    struct Own {
        AppLanguage language;
        std::string providers, history, vodiro;
    };
    const std::vector<Own> own = {
        {AppLanguage::en, "Providers", "History", "Vodiro"},
        {AppLanguage::zh, "模型服务", "历史", "剪影"},
        {AppLanguage::zhHant, "模型服務", "歷史", "剪影"},
        {AppLanguage::ja, "プロバイダー", "履歴", "シャドウ"},
        {AppLanguage::ko, "제공자", "기록", "섀도우"},
        {AppLanguage::es, "Proveedores", "Historial", "Sombra"},
    };
    for (const Own& o : own) {
        uitext::setCurrentLanguage(o.language);
        EXPECT_EQ(dashboardTabTitle(DashboardTab::providers), o.providers) << rawValue(o.language);
        EXPECT_EQ(dashboardTabTitle(DashboardTab::history), o.history) << rawValue(o.language);
        EXPECT_EQ(dashboardTabTitle(DashboardTab::shadow), o.vodiro) << rawValue(o.language);
    }
    uitext::setCurrentLanguage(AppLanguage::en);
}

TEST(DashboardTitles, SidebarGroupsAndSymbols) {
    std::vector<std::pair<int, std::string>> layout;
    for (const SidebarEntry& entry : sidebarEntries()) layout.emplace_back(entry.group, std::string(entry.symbol));
    EXPECT_EQ(layout, (std::vector<std::pair<int, std::string>>{
                          {1, "text.magnifyingglass"}, {1, "keyboard"}, {1, "command.square.fill"}, {2, "mic.fill"},
                          {2, "waveform"}, {3, "cpu.fill"}, {3, "clock.arrow.circlepath"}, {4, "capsule.fill"},
                          {4, "eye.fill"}, {4, "person.2.wave.2.fill"}, {5, "gearshape.fill"}}));
}

// ---- Help texts -------------------------------------------------------------------------------

TEST(HelpContent, EnglishAndChineseSectionsWithTheAgentNameOfTheInterfaceLanguage) {
    const auto english = helpSections(true, AppLanguage::en);
    const auto chinese = helpSections(false, AppLanguage::zh);
    std::vector<std::string> headings;
    std::vector<std::size_t> sizes;
    for (const auto& section : english) {
        headings.push_back(section.title);
        sizes.push_back(section.items.size());
    }
    EXPECT_EQ(headings, (std::vector<std::string>{"🚀 Quick Start", "🧭 Dashboard", "⚙️ Settings", "📝 Text Selection",
                                                  "⌨️ Hotkeys & Inputs", "🎙️ Voice Features",
                                                  "🧬 Role Management & Digital Twin", "🧠 Models & Providers",
                                                  "🧾 History & Permissions", "👤 Profile"}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 2, 6, 3, 11, 7, 4, 4, 4, 4}));
    ASSERT_EQ(chinese.size(), english.size());
    for (std::size_t i = 0; i < chinese.size(); ++i) EXPECT_EQ(chinese[i].items.size(), english[i].items.size());
    EXPECT_EQ(chinese[4].title, "⌨️ 快捷键与输入");
    EXPECT_EQ(english[4].items[1], "` : Text Input (global toggle)");
    EXPECT_EQ(chinese[4].items[1], "` : 文本输入（全局切换）");
    EXPECT_EQ(helpTitle(true), "How to Use Corvanta");
    EXPECT_EQ(helpTitle(false), "如何使用 Corvanta");

    // The agent's name follows the interface language even where the texts are English.
    const std::vector<std::pair<AppLanguage, std::string>> names = {
        {AppLanguage::en, "Vodiro"}, {AppLanguage::zh, "剪影"},      {AppLanguage::zhHant, "剪影"},
        {AppLanguage::ja, "シャドウ"}, {AppLanguage::ko, "섀도우"}, {AppLanguage::es, "Sombra"}};
    for (const auto& [language, name] : names) {
        const bool isEnglish = !isChinese(language);
        const std::string bullet = helpSections(isEnglish, language)[1].items[0];
        const std::string expected =
            isEnglish ? "Sidebar tabs: Notch Island, Immersive, " + name +
                            ", Text Selection, Text Input, Hotkeys, Voice Input/Dictation, Providers, History, Settings, "
                            "Profile"
                      : "侧边栏导航：灵动岛、沉浸模式、" + name +
                            "、文本选择、文本输入、快捷键、语音输入/听写、模型服务、历史、设置、个人信息";
        EXPECT_EQ(bullet, expected) << rawValue(language);
    }
    // Traditional Chinese keeps the Chinese texts as written.
    EXPECT_EQ(helpSections(false, AppLanguage::zhHant)[2].items[1], "本地记忆：本地保存短语用于个性化");
}

}  // namespace
}  // namespace corvanta
