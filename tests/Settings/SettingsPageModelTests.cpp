#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SettingsPaneOpener.h"
#include "Settings/InputHudEditorModel.h"
#include "Settings/PageTexts.h"
#include "Settings/ReportsCleanup.h"
#include "Settings/SettingsPageModel.h"
#include "support/DashboardFixture.h"
#include "PageTestSupport.h"
#include "Foundation/Base64.h"
#include "Foundation/Json.h"
#include "Platform/Fake/FakeSecretStore.h"
#include "Platform/Fake/FakeSystemPermissions.h"
#include "Storage/HistoryManager.h"
#include "support/FakeHttpServer.h"

namespace corvanta::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SettingsPageModelTest : public ::testing::Test {
protected:
    std::shared_ptr<SettingsPageModel> makeModel(TrashOperation trash = moveToDesktopTrash) {
        SettingsPageModel::Dependencies deps{fixture.storage, fixture.loop};
        deps.gateway = &fixture.gateway;
        deps.history = history.get();
        deps.clearNotchConversations = [this] {
            calls.push_back(fs::exists(fixture.storage->applicationSupportFolder() / "history.json")
                                ? "notch (history written)"
                                : "notch (history not written)");
        };
        deps.runFoldersInProgress = [this] { return running; };
        deps.permissions = permissions;
        // A stand-in control centre on the search path.
        const fs::path bin = fixture.folder.path() / "bin";
        writeFile(bin / "gnome-control-center", "#!/bin/sh\n");
        fs::permissions(bin / "gnome-control-center", fs::perms::owner_all);
        deps.paneOpener = std::make_shared<SettingsPaneOpener>(
            SettingsPaneOpener::Environment{"GNOME", {bin.string()}}, [this](const std::vector<std::string>& argv) {
                calls.push_back("pane " + argv.back());
                return true;
            });
        deps.trash = std::move(trash);
        return SettingsPageModel::create(std::move(deps));
    }

    DashboardFixture fixture;
    std::shared_ptr<HistoryManager> history = std::make_shared<HistoryManager>(
        fixture.storage->applicationSupportFolder(), 100, fixture.loop);
    std::shared_ptr<FakeSystemPermissions> permissions = std::make_shared<FakeSystemPermissions>();
    std::set<fs::path> running;
    std::vector<std::string> calls;
};

TEST_F(SettingsPageModelTest, ThemeSwatchWritesTheLookAndItsHudColoursInOnePublish) {
    struct Case {
        bool followsTheme;
        DashboardThemeStyle style;
    };
    for (const Case c : {Case{true, DashboardThemeStyle::ember}, Case{false, DashboardThemeStyle::ember},
                         Case{true, DashboardThemeStyle::mist}}) {
        SCOPED_TRACE(std::string(rawValue(c.style)) + (c.followsTheme ? " following" : " custom"));
        fixture.change([&](AppSettings& s) {
            s.dashboardThemeStyle = "graphite";
            s.inputHudUsesThemeDefaults = c.followsTheme;
            s.inputHudBackgroundColorHex = "#11223344";
        });
        auto model = makeModel();
        PublishCounter publishes(*fixture.storage);
        model->selectTheme(c.style);
        EXPECT_EQ(publishes.count, 1);
        EXPECT_EQ(fixture.settings().dashboardThemeStyle, rawValue(c.style));
        const InputHudColors expected = inputHudDefaultColors(c.style);
        EXPECT_EQ(fixture.settings().inputHudBackgroundColorHex, c.followsTheme ? expected.background : "#11223344");
        EXPECT_EQ(fixture.settings().inputHudUsesThemeDefaults, c.followsTheme);
        EXPECT_TRUE(fixture.savedAs("dashboardThemeStyle", std::string(rawValue(c.style))));
    }
}

TEST_F(SettingsPageModelTest, ThinkCardFollowsTheVisionPreferenceAndReachesTheGateway) {
    for (const auto& [preference, shows] : std::vector<std::pair<std::string, bool>>{
             {"quality", false}, {"speed", true}, {"", true}, {"Quality", true}, {"other", true}}) {
        fixture.change([&](AppSettings& s) { s.visionModelPreference = preference; });
        auto model = makeModel();
        EXPECT_EQ(model->showsThink(), shows) << preference;
        EXPECT_EQ(model->featureCards().size(), shows ? 6u : 5u) << preference;
    }
    auto model = makeModel();
    model->setFeature(&AppSettings::enableNvidiaThink, true);
    EXPECT_TRUE(fixture.gateway.settings()->nvidiaThinkEnabled);
    model->setFeature(&AppSettings::enableAgentic, true);
    EXPECT_TRUE(fixture.settings().enableAgentic);
    EXPECT_TRUE(fixture.savedAs("enableNvidiaThink", true));
}

TEST_F(SettingsPageModelTest, TwoLanguageRuleAndSheetLabels) {
    struct Case {
        bool follow;
        std::string stored;
        bool english;
    };
    for (const Case& c : {Case{false, "zh-Hant", false}, Case{false, "zh", false}, Case{false, "fr", true},
                          Case{false, "ja", true}, Case{false, "es", true}}) {
        fixture.change([&](AppSettings& s) {
            s.followSystemLanguage = c.follow;
            s.appLanguage = c.stored;
        });
        EXPECT_EQ(makeModel()->isEnglish(), c.english) << c.stored;
    }
    struct Label {
        AppLanguage language;
        std::string close;
        std::string done;
    };
    for (const Label& l : {Label{AppLanguage::en, "Close", "Done"}, Label{AppLanguage::zh, "关闭", "完成"},
                           Label{AppLanguage::ja, "Close", *uitext::localizedText("Done", AppLanguage::ja)}}) {
        uitext::setCurrentLanguage(l.language);
        EXPECT_EQ(sheetCloseText(), l.close);
        EXPECT_EQ(sheetDoneText(), l.done);
    }
    uitext::setCurrentLanguage(AppLanguage::zhHant);
    EXPECT_NE(sheetCloseText(), "Close");
    uitext::setCurrentLanguage(AppLanguage::en);
}

TEST(SettingsPageMcp, HeaderPerEditTokenInTheSecretStoreAndWarningRule) {
    auto secrets = std::make_shared<FakeSecretStore>();
    TempDir folder;
    ManualMainLoop loop;
    auto storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder.path() / "config", folder.path() / "data"), loop, secrets, nullptr});
    PollinationsService gateway;
    SettingsPageModel::Dependencies deps{storage, loop};
    deps.gateway = &gateway;
    auto model = SettingsPageModel::create(std::move(deps));

    EXPECT_FALSE(model->showsMcpWarning());  // off: no warning even with no server
    model->setMcpEnabled(true);
    EXPECT_TRUE(gateway.settings()->mcpEnabled);
    EXPECT_TRUE(model->showsMcpWarning());
    model->setMcpServers(" \n ");
    EXPECT_TRUE(model->showsMcpWarning());
    EXPECT_EQ(gateway.settings()->mcpServersHeader, std::nullopt);
    model->setMcpServers("a.example\n");
    EXPECT_EQ(storage->settings().mcpServers, "a.example\n");
    EXPECT_EQ(gateway.settings()->mcpServersHeader, "a.example");
    model->setMcpServers("a.example\n b.example ");
    EXPECT_EQ(gateway.settings()->mcpServersHeader, "a.example,b.example");
    EXPECT_FALSE(model->showsMcpWarning());

    model->setMcpToken("  mcp_secret\n");
    EXPECT_EQ(model->mcpToken(), "  mcp_secret\n");
    EXPECT_EQ(gateway.settings()->mcpApiKey, "mcp_secret");
    model->setMcpToken(" \n");
    EXPECT_EQ(gateway.settings()->mcpApiKey, std::nullopt);
    model->setMcpToken("mcp_kept");
    storage->saveSettings();
    storage->flushSettings();
    EXPECT_EQ(secrets->stored("ostaveil.mcpApiKey"), "mcp_kept");
    EXPECT_EQ(TempDir::read(storage->paths().defaultsFile()).find("mcp_kept"), std::string::npos);
}

TEST_F(SettingsPageModelTest, ClearChatHistoryWritesTheEmptyHistoryBeforeClearingTheNotchAndImages) {
    const fs::path support = fixture.storage->applicationSupportFolder();
    writeFile(support / "history-images" / "old.jpg", "jpeg");
    fs::remove(support / "history.json");
    makeModel()->clearChatHistory();
    ASSERT_EQ(calls, std::vector<std::string>{"notch (history written)"});
    EXPECT_EQ(nlohmann::json::parse(TempDir::read(support / "history.json")), nlohmann::json::array());
    EXPECT_FALSE(fs::exists(support / "history-images"));
}

TEST_F(SettingsPageModelTest, PermissionsAreReadOnceOffTheLoopAndRequestsOpenThePanes) {
    permissions->set({true, false, true});
    auto model = makeModel();
    EXPECT_FALSE(model->permissions().has_value());
    EXPECT_FALSE(model->needsPermissions());
    model->refreshPermissions();
    ASSERT_TRUE(fixture.loop.runUntil([&] { return model->permissions().has_value(); }, 5s));
    EXPECT_TRUE(model->needsPermissions());
    EXPECT_EQ(permissions->reads.load(), 1);
    model->requestAccessibilityPermission();
    model->requestMicrophonePermission();
    EXPECT_EQ(permissions->requests, (std::vector<std::string>{"accessibility", "microphone"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"pane universal-access", "pane microphone"}));

    EXPECT_TRUE(model->showsGuide());
    model->dismissPermissionsGuide();
    EXPECT_FALSE(model->showsGuide());
}

// ---- Clear Reports ---------------------------------------------------------------------------

class ClearReportsTest : public SettingsPageModelTest {
protected:
    ClearReportsTest() {
        runs = fixture.storage->applicationSupportFolder() / "CoworkRuns";
        for (const char* name : {"run_a", "run_b", "run_live"}) writeFile(runs / name / "report.html", "<html/>");
        running.insert(runs / "run_live");
    }

    void clear(SettingsPageModel& model) {
        model.clearReports();
        ASSERT_TRUE(fixture.loop.runUntil([&] { return !model.isClearingReports(); }, 10s));
    }

    fs::path runs;
};

TEST_F(ClearReportsTest, RunningRunStaysAndTheOthersGoToTheTrash) {
    const fs::path home = fixture.folder.path() / "home";
    fs::create_directories(home);
    ScopedEnv homeEnv("HOME", fixture.folder.path().string());
    ScopedEnv dataEnv("XDG_DATA_HOME", (fixture.folder.path() / "share").string());
    auto model = makeModel();
    int confirmations = 0;
    QObject::connect(model.get(), &SettingsPageModel::deletionConfirmationNeeded, [&] { ++confirmations; });
    clear(*model);
    EXPECT_TRUE(fs::exists(runs / "run_live" / "report.html"));
    EXPECT_FALSE(fs::exists(runs / "run_a"));
    EXPECT_FALSE(fs::exists(runs / "run_b"));
    EXPECT_TRUE(fs::exists(fixture.folder.path() / "share" / "Trash" / "files" / "run_a" / "report.html"));
    EXPECT_TRUE(fs::exists(fixture.folder.path() / "share" / "Trash" / "files" / "run_b"));
    EXPECT_EQ(confirmations, 0);
}

TEST_F(ClearReportsTest, RefusedItemsWaitForTheConfirmation) {
    ScopedEnv homeEnv("HOME", fixture.folder.path().string());
    // A file where the trash folder would be: the desktop trash cannot take anything.
    writeFile(fixture.folder.path() / "share" / "Trash", "not a folder");
    ScopedEnv dataEnv("XDG_DATA_HOME", (fixture.folder.path() / "share").string());
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        auto model = makeModel();
        int confirmations = 0;
        QObject::connect(model.get(), &SettingsPageModel::deletionConfirmationNeeded, [&] { ++confirmations; });
        clear(*model);
        EXPECT_EQ(confirmations, 1);
        EXPECT_EQ(model->pendingDeletion(), (std::vector<fs::path>{runs / "run_a", runs / "run_b"}));
        EXPECT_TRUE(fs::exists(runs / "run_a"));
        model->confirmDeletion(confirm);
        EXPECT_TRUE(model->pendingDeletion().empty());
        if (confirm) {
            ASSERT_TRUE(fixture.loop.runUntil([&] { return !fs::exists(runs / "run_b"); }, 10s));
            EXPECT_FALSE(fs::exists(runs / "run_a"));
        } else {
            fixture.loop.runUntilIdle();
            EXPECT_TRUE(fs::exists(runs / "run_a"));
            EXPECT_TRUE(fs::exists(runs / "run_b"));
        }
        EXPECT_TRUE(fs::exists(runs / "run_live" / "report.html"));
    }
}

}  // namespace
}  // namespace corvanta::testing
