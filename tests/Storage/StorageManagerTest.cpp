#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/AtomicFile.h"
#include "Foundation/Identifiers.h"
#include "Foundation/ImageKit.h"
#include "Foundation/Json.h"
#include "Foundation/ManualMainLoop.h"
#include "Platform/Fake/FakeSecretStore.h"
#include "Storage/StorageManager.h"
#include "Storage/WorkspaceBookmark.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

constexpr const char* kOpenAIKey = "ostaveil.openAIApiKey";
constexpr const char* kMcpKey = "ostaveil.mcpApiKey";

mode_t permissionsOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// Saves run on the manager's queue; this waits (in real time, bounded) for their effect.
bool eventually(const std::function<bool()>& condition) {
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

std::string pngBytes(QColor colour) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(colour);
    return encodePng(image).value();
}

SceneConfig scene(std::string name) {
    SceneConfig config;
    config.id = makeUuid();
    config.name = std::move(name);
    config.priority = 10;
    return config;
}

class StorageManagerTest : public ::testing::Test {
protected:
    TempDir home;
    StoragePaths paths = StoragePaths::underBases(home / "config", home / "data");
    fs::path defaultsFile() const { return paths.defaultsFile(); }
    fs::path supportFolder() const { return paths.applicationSupportFolder; }

    std::unique_ptr<StorageManager> open(std::shared_ptr<SecretStore> store = nullptr,
                                         std::function<std::vector<SceneConfig>()> defaultScenes = {}) {
        return std::make_unique<StorageManager>(
            StorageManager::Dependencies{paths, loop, std::move(store), std::move(defaultScenes)});
    }

    Json storedDefaults() const { return parseJson(TempDir::read(defaultsFile())).value(); }

    ManualMainLoop loop;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
};

// ---- Loading ------------------------------------------------------------------------------------

TEST_F(StorageManagerTest, MissingDefaultsGiveTheDefaultRecordAndNoFile) {
    auto storage = open();
    EXPECT_EQ(toJSON(storage->settings()), toJSON(AppSettings::defaultSettings()));
    EXPECT_FALSE(fs::exists(defaultsFile()));
    EXPECT_TRUE(fs::is_directory(supportFolder()));
    EXPECT_EQ(permissionsOf(supportFolder()), 0700u);
}

TEST_F(StorageManagerTest, LoadsAndNormalisesTheStoredRecordAndKeepsOtherEntries) {
    Json record = {{"enableAI", false},
                   {"maxHistoryEntries", 7},
                   {"cloneRoles", {{{"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"name", "Writer"},
                                    {"systemPrompt", "role prompt"}, {"languageStyle", "terse"}}}},
                   {"activeCloneRoleId", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
                   {"cloneSystemPrompt", "stale mirror"}};
    home.write("config/Corvanta/defaults.json",
               dumpCompact(Json{{"ostaveil.settings", record}, {"ostaveil.openRouterApiKey", "or-key"}}));

    auto storage = open();
    EXPECT_FALSE(storage->settings().enableAI);
    EXPECT_EQ(storage->settings().maxHistoryEntries, 7);
    EXPECT_EQ(storage->settings().cloneSystemPrompt, "role prompt");  // mirror follows the active role
    EXPECT_EQ(storage->userDefaults().string("ostaveil.openRouterApiKey"), "or-key");
    EXPECT_EQ(storage->userDefaults().string("ostaveil.geminiApiKey"), std::nullopt);
}

TEST_F(StorageManagerTest, UndecodableDefaultsAreMovedAsideAndNeverOverwritten) {
    struct Case {
        const char* name;
        std::string contents;
        bool keepsOtherEntries;
    };
    const std::vector<Case> cases = {
        {"not JSON", "{\"ostaveil.settings\": {\"enableAI\": fal", false},
        {"not an object", "[1, 2, 3]", false},
        {"record not an object", R"({"ostaveil.settings": "oops", "ostaveil.mcpApiKey": "tok"})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home.path());
        home.write("config/Corvanta/defaults.json", c.contents);

        auto storage = open();
        EXPECT_TRUE(storage->settings().enableAI);
        const auto copies = TempDir::corruptCopiesOf(defaultsFile());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(TempDir::read(copies.front()), c.contents);
        EXPECT_EQ(storage->userDefaults().string(kMcpKey).has_value(), c.keepsOtherEntries);

        storage->updateSettings([](AppSettings& settings) { settings.enableAI = false; });
        storage->flushSettings();
        EXPECT_FALSE(getBool(storedDefaults()["ostaveil.settings"], "enableAI", true));
        EXPECT_EQ(getString(storedDefaults(), kMcpKey).has_value(), c.keepsOtherEntries);
        EXPECT_EQ(TempDir::read(copies.front()), c.contents);
    }
}

// ---- Publishing and saving ------------------------------------------------------------------------

TEST_F(StorageManagerTest, EveryWriteAnnouncesThenPublishesTheWholeRecord) {
    auto storage = open();
    std::vector<std::string> events;
    auto changes = storage->subscribeChanges([&] { events.push_back("change"); });
    auto records = storage->subscribeSettings([&](const AppSettings& settings) {
        events.push_back(settings.enableAgentic ? "agentic" : "plain");
    });
    EXPECT_EQ(events, std::vector<std::string>{"plain"});  // the current record on subscription

    storage->updateSettings([](AppSettings& settings) { settings.enableAgentic = true; });
    storage->setSettings(storage->settings());  // unchanged, still published
    EXPECT_EQ(events, (std::vector<std::string>{"plain", "change", "agentic", "change", "agentic"}));

    events.clear();
    storage->publishChange();
    EXPECT_TRUE(events.empty());  // delivered later on the loop
    loop.runUntilIdle();
    EXPECT_EQ(events, std::vector<std::string>{"change"});
}

TEST_F(StorageManagerTest, ABurstOfSavesIsWrittenOnceAfterTheDelay) {
    auto storage = open();
    for (int i = 1; i <= 5; ++i) {
        storage->updateSettings([i](AppSettings& settings) { settings.maxHistoryEntries = i; });
        storage->saveSettings();
        loop.advance(100ms);
    }
    loop.advance(249ms);  // 349 ms after the last save
    EXPECT_FALSE(fs::exists(defaultsFile()));

    storage->updateSettings([](AppSettings& settings) { settings.maxHistoryEntries = 99; });  // not saved
    loop.advance(1ms);
    ASSERT_TRUE(eventually([&] { return fs::exists(defaultsFile()); }));
    EXPECT_EQ(getInt(storedDefaults()["ostaveil.settings"], "maxHistoryEntries", 0), 5);
    EXPECT_EQ(permissionsOf(defaultsFile()), 0600u);

    // Nothing else was queued: after the file is removed, shutting down writes nothing.
    fs::remove(defaultsFile());
    loop.advance(2s);
    storage.reset();
    EXPECT_FALSE(fs::exists(defaultsFile()));
}

TEST_F(StorageManagerTest, FlushWritesAtOnceAndSaveFromAnotherThreadHopsToTheLoop) {
    auto storage = open();
    storage->updateSettings([](AppSettings& settings) { settings.dashboardThemeStyle = "noir"; });
    storage->saveSettings();
    storage->flushSettings();
    EXPECT_EQ(getString(storedDefaults()["ostaveil.settings"], "dashboardThemeStyle", ""), "noir");

    storage->updateSettings([](AppSettings& settings) { settings.dashboardThemeStyle = "ember"; });
    std::thread([&] { storage->saveSettings(); }).join();
    loop.runUntilIdle();
    loop.advance(StorageManager::kSaveDelay);
    EXPECT_TRUE(eventually([&] {
        return getString(parseJson(TempDir::read(defaultsFile())).valueOr(Json())["ostaveil.settings"],
                         "dashboardThemeStyle", "") == "ember";
    }));
}

// ---- Secrets --------------------------------------------------------------------------------------

TEST_F(StorageManagerTest, SecretsStayOutOfTheFileWhileASecretStoreTakesThem) {
    {
        auto storage = open(secrets);
        storage->userDefaults().setString(kOpenAIKey, "sk-live-123");
        storage->userDefaults().setString("ostaveil.someFlag", "plain");
        storage->updateSettings([](AppSettings& settings) {
            settings.supabaseAccessToken = "access-abc";
            settings.supabaseRefreshToken = "refresh-def";
        });
        storage->flushSettings();
    }
    const std::string file = TempDir::read(defaultsFile());
    for (const char* secret : {"sk-live-123", "access-abc", "refresh-def"}) {
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(file.find("plain"), std::string::npos);
    EXPECT_EQ(secrets->stored(kOpenAIKey), "sk-live-123");
    EXPECT_EQ(secrets->stored("ostaveil.settings.supabaseAccessToken"), "access-abc");

    auto reopened = open(secrets);
    EXPECT_EQ(reopened->userDefaults().string(kOpenAIKey), "sk-live-123");
    EXPECT_EQ(reopened->settings().supabaseAccessToken, "access-abc");
    EXPECT_EQ(reopened->settings().supabaseRefreshToken, "refresh-def");
}

TEST_F(StorageManagerTest, SecretsFallBackToTheOwnerOnlyFile) {
    struct Case {
        const char* name;
        bool available;
        bool failing;
    };
    for (const Case& c : {Case{"no secret service", false, false}, Case{"service refuses", true, true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home.path());
        auto store = std::make_shared<FakeSecretStore>(c.available);
        store->setFailing(c.failing);
        {
            auto storage = open(store);
            storage->userDefaults().setString(kMcpKey, "mcp-token");
            storage->updateSettings([](AppSettings& settings) { settings.supabaseRefreshToken = "refresh"; });
            storage->flushSettings();
        }
        EXPECT_EQ(permissionsOf(defaultsFile()), 0600u);
        const Json stored = storedDefaults();
        EXPECT_EQ(getString(stored, kMcpKey), "mcp-token");
        EXPECT_EQ(getString(stored["ostaveil.settings"], "supabaseRefreshToken"), "refresh");
        EXPECT_TRUE(store->contents().empty());
        EXPECT_EQ(open(store)->userDefaults().string(kMcpKey), "mcp-token");
    }
}

TEST_F(StorageManagerTest, ASecretFoundInTheClearMovesIntoTheStoreAndWinsOverItsOldValue) {
    ASSERT_EQ(secrets->set(kOpenAIKey, "old-key"), SecretStore::Status::ok);
    home.write("config/Corvanta/defaults.json",
               dumpCompact(Json{{kOpenAIKey, "new-key"}, {"ostaveil.settings", {{"supabaseAccessToken", "tok"}}}}));

    auto storage = open(secrets);
    EXPECT_EQ(storage->userDefaults().string(kOpenAIKey), "new-key");
    loop.advance(StorageManager::kSaveDelay);  // the load scheduled the save that moves them
    ASSERT_TRUE(eventually([&] { return secrets->stored(kOpenAIKey) == "new-key"; }));
    storage.reset();
    const std::string file = TempDir::read(defaultsFile());
    EXPECT_EQ(file.find("new-key"), std::string::npos);
    EXPECT_EQ(file.find("\"tok\""), std::string::npos);
    EXPECT_EQ(secrets->stored("ostaveil.settings.supabaseAccessToken"), "tok");
}

TEST_F(StorageManagerTest, EmptiedOrRemovedSecretsLeaveTheStore) {
    auto storage = open(secrets);
    storage->userDefaults().setString(kOpenAIKey, "sk-1");
    storage->userDefaults().setString(kMcpKey, "mcp-1");
    storage->flushSettings();
    ASSERT_EQ(secrets->contents().size(), 2u);

    storage->userDefaults().setString(kOpenAIKey, "");  // an emptied field stores the empty text
    storage->userDefaults().removeObject(kMcpKey);
    storage->flushSettings();
    EXPECT_TRUE(secrets->contents().empty());
    EXPECT_EQ(getString(storedDefaults(), kOpenAIKey), "");
    EXPECT_EQ(open(secrets)->userDefaults().string(kMcpKey), std::nullopt);
}

// ---- Application-support folder ------------------------------------------------------------------

TEST_F(StorageManagerTest, TheOlderFolderMovesOnceAndNeverReplacesAnything) {
    home.write("data/Ostaveil/history.json", "[]");
    open();
    EXPECT_FALSE(fs::exists(home / "data/Ostaveil"));
    EXPECT_EQ(TempDir::read(supportFolder() / "history.json"), "[]");

    // A later "Ostaveil" folder (say, an older version ran again) is left alone.
    home.write("data/Ostaveil/history.json", "[\"old\"]");
    open();
    EXPECT_EQ(TempDir::read(supportFolder() / "history.json"), "[]");
    EXPECT_EQ(TempDir::read(home / "data/Ostaveil/history.json"), "[\"old\"]");
}

TEST(StoragePathsTest, FollowsTheXdgVariablesWithHomeFallbacks) {
    const StoragePaths set = StoragePaths::fromEnvironment(
        {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/dat"}});
    EXPECT_EQ(set.defaultsFile(), fs::path("/cfg/Corvanta/defaults.json"));
    EXPECT_EQ(set.applicationSupportFolder, fs::path("/dat/Corvanta"));
    EXPECT_EQ(set.legacyApplicationSupportFolder(), fs::path("/dat/Ostaveil"));

    // Unset, empty or relative values are ignored, as the XDG rules say.
    const StoragePaths fallback = StoragePaths::fromEnvironment(
        {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "relative/data"}});
    EXPECT_EQ(fallback.defaultsFile(), fs::path("/home/u/.config/Corvanta/defaults.json"));
    EXPECT_EQ(fallback.applicationSupportFolder, fs::path("/home/u/.local/share/Corvanta"));
}

// ---- Scenes ---------------------------------------------------------------------------------------

TEST_F(StorageManagerTest, DefaultScenesAreWrittenOnceSoTheirIdsStayStable) {
    int calls = 0;
    auto defaults = [&] {
        ++calls;
        return std::vector<SceneConfig>{scene("Mail"), scene("Code")};
    };
    const auto first = open(nullptr, defaults)->scenes();
    ASSERT_EQ(first.size(), 2u);
    const auto second = open(nullptr, defaults)->scenes();  // the first one's save ran at destruction
    EXPECT_EQ(second, first);
    EXPECT_EQ(calls, 1);
}

TEST_F(StorageManagerTest, UndecodableScenesAreMovedAsideAndReplacedByTheDefaults) {
    const std::string broken = R"([{"id": "not-a-uuid", "name": "Mine"}])";
    home.write("data/Corvanta/scenes.json", broken);
    auto storage = open(nullptr, [] { return std::vector<SceneConfig>{scene("Default")}; });
    ASSERT_EQ(storage->scenes().size(), 1u);
    EXPECT_EQ(storage->scenes().front().name, "Default");
    const auto copies = TempDir::corruptCopiesOf(supportFolder() / "scenes.json");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(TempDir::read(copies.front()), broken);
}

// ---- Derived settings -----------------------------------------------------------------------------

TEST_F(StorageManagerTest, ScreenshotModeSettingReadsTheStoredText) {
    auto storage = open();
    const std::vector<std::pair<std::string, ScreenshotMode>> cases = {
        {"focusedWindow", ScreenshotMode::focusedWindow}, {"fullScreen", ScreenshotMode::fullScreen},
        {"none", ScreenshotMode::none}, {"FullScreen", ScreenshotMode::focusedWindow}, {"", ScreenshotMode::focusedWindow}};
    for (const auto& [stored, expected] : cases) {
        storage->updateSettings([&](AppSettings& settings) { settings.screenshotMode = stored; });
        EXPECT_EQ(storage->screenshotModeSetting(), expected) << stored;
    }
}

// ---- Image files ----------------------------------------------------------------------------------

TEST_F(StorageManagerTest, HudBackgroundIsStoredAsPngAndReplacingItDeletesThePreviousFile) {
    auto storage = open();
    const auto first = storage->saveInputHudBackgroundImage(pngBytes(Qt::red));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent_path(), supportFolder());
    EXPECT_TRUE(first->filename().string().starts_with("input-hud-background-"));
    EXPECT_EQ(storage->inputHudBackgroundImageURL(), first);

    const auto second = storage->saveInputHudBackgroundImage(pngBytes(Qt::blue));
    ASSERT_TRUE(second);
    EXPECT_FALSE(fs::exists(*first));
    EXPECT_EQ(storage->settings().inputHudBackgroundImagePath, second->filename().string());
    EXPECT_EQ(decodeImage(TempDir::read(*second)).value().pixelColor(0, 0), QColor(Qt::blue));

    EXPECT_EQ(storage->saveInputHudBackgroundImage("not an image"), std::nullopt);
    EXPECT_EQ(storage->settings().inputHudBackgroundImagePath, second->filename().string());

    storage->removeInputHudBackgroundImage();
    EXPECT_FALSE(fs::exists(*second));
    EXPECT_EQ(storage->settings().inputHudBackgroundImagePath, "");
    EXPECT_EQ(storage->inputHudBackgroundImageURL(), std::nullopt);
    storage->flushSettings();
    EXPECT_EQ(getString(storedDefaults()["ostaveil.settings"], "inputHudBackgroundImagePath"), "");
}

TEST_F(StorageManagerTest, HudSymbolKeepsItsBytesAndAPlainExtension) {
    auto storage = open();
    const std::vector<std::pair<std::optional<std::string_view>, std::string>> cases = {
        {" GIF ", ".gif"}, {std::nullopt, ".png"}, {"", ".png"}, {"../../x", ".png"}, {"we!rd", ".png"}};
    for (const auto& [extension, expected] : cases) {
        const auto file = storage->saveInputHudSymbolImage("raw symbol bytes", extension);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->parent_path(), supportFolder());
        EXPECT_EQ(file->extension().string(), expected);
        EXPECT_EQ(TempDir::read(*file), "raw symbol bytes");
    }
    // Each save deleted the file of the one before.
    int symbols = 0;
    for (const auto& entry : fs::directory_iterator(supportFolder()))
        symbols += entry.path().filename().string().starts_with("input-hud-symbol-");
    EXPECT_EQ(symbols, 1);
}

TEST_F(StorageManagerTest, NotchBackgroundIsReencodedWhenPossibleAndKeptAsIsOtherwise) {
    auto storage = open();
    const auto file = storage->saveNotchBackgroundImage("opaque bytes");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, supportFolder() / "notch-background.png");
    EXPECT_EQ(TempDir::read(*file), "opaque bytes");
    EXPECT_EQ(storage->settings().notchBackgroundImagePath, "notch-background.png");

    ASSERT_TRUE(storage->saveNotchBackgroundImage(pngBytes(Qt::green)));
    EXPECT_TRUE(decodeImage(TempDir::read(*file)));
    EXPECT_EQ(storage->notchBackgroundImageURL(), file);

    storage->removeNotchBackgroundImage();
    EXPECT_FALSE(fs::exists(*file));
    EXPECT_EQ(storage->settings().notchBackgroundImagePath, "");
}

TEST_F(StorageManagerTest, TamperedImageNamesDeleteNothing) {
    auto storage = open();
    const fs::path outside = home.write("victim.txt", "keep me");
    const fs::path inside = home.write("data/Corvanta/notes.json", "keep me too");
    const std::vector<std::string> tampered = {
        outside.string(), "../../victim.txt", "notes.json", " notes.json ",
        "input-hud-background-../../victim.txt", "input-hud-symbol-0F8FAD5B-D9CB-469F-A165-70867728950E.png/../../notes.json"};
    using Remove = void (StorageManager::*)();
    const std::vector<std::pair<std::string AppSettings::*, Remove>> imageSettings = {
        {&AppSettings::inputHudBackgroundImagePath, &StorageManager::removeInputHudBackgroundImage},
        {&AppSettings::inputHudSymbolImagePath, &StorageManager::removeInputHudSymbolImage},
        {&AppSettings::notchBackgroundImagePath, &StorageManager::removeNotchBackgroundImage},
    };
    for (const auto& slot : imageSettings) {
        for (const std::string& name : tampered) {
            storage->updateSettings([&](AppSettings& settings) { settings.*slot.first = name; });
            (storage.get()->*slot.second)();
            EXPECT_EQ(storage->settings().*slot.first, "") << name;
        }
    }
    EXPECT_EQ(TempDir::read(outside), "keep me");
    EXPECT_EQ(TempDir::read(inside), "keep me too");

    // URLs only ever name a plain file inside the folder.
    storage->updateSettings([&](AppSettings& settings) { settings.notchBackgroundImagePath = "../../victim.txt"; });
    EXPECT_EQ(storage->notchBackgroundImageURL(), std::nullopt);
    storage->updateSettings([&](AppSettings& settings) { settings.notchBackgroundImagePath = " notes.json\n"; });
    EXPECT_EQ(storage->notchBackgroundImageURL(), inside);
}

// ---- Vodiro workspace -----------------------------------------------------------------------------

TEST_F(StorageManagerTest, WorkspaceBookmarkRecordsTheFolderAndNoticesAMoveOrReplacement) {
    auto storage = open();
    const fs::path folder = home / "work";
    fs::create_directories(folder);

    storage->setCoworkWorkspace(folder / "");
    EXPECT_EQ(storage->settings().coworkWorkspacePath, folder.string());
    const std::optional<std::string> bookmark = storage->settings().coworkWorkspaceBookmark;
    ASSERT_TRUE(bookmark);
    auto resolved = resolveWorkspaceBookmark(*bookmark);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->folder, folder);
    EXPECT_FALSE(resolved->isStale);

    fs::rename(folder, home / "moved");
    EXPECT_TRUE(resolveWorkspaceBookmark(*bookmark)->isStale);
    fs::create_directories(folder);  // another folder under the same path
    EXPECT_TRUE(resolveWorkspaceBookmark(*bookmark)->isStale);
    EXPECT_EQ(resolveWorkspaceBookmark("{\"path\": \"relative\", \"device\": 1, \"inode\": 2}"), std::nullopt);

    storage->clearCoworkWorkspaceBookmark();
    EXPECT_EQ(storage->settings().coworkWorkspacePath, folder.string());
    EXPECT_EQ(storage->settings().coworkWorkspaceBookmark, std::nullopt);

    storage->setCoworkWorkspace(home / "missing");  // the path is kept, a bookmark cannot be made
    EXPECT_EQ(storage->settings().coworkWorkspaceBookmark, std::nullopt);
    storage->setCoworkWorkspace(std::nullopt);
    EXPECT_EQ(storage->settings().coworkWorkspacePath, "");

    loop.advance(StorageManager::kSaveDelay);
    EXPECT_TRUE(eventually([&] { return fs::exists(defaultsFile()); }));
}

// ---- Personas -------------------------------------------------------------------------------------

TEST_F(StorageManagerTest, PersonaOperationsPublishAndSaveOnlyWhatChanged) {
    auto storage = open();
    int published = 0;
    auto subscription = storage->subscribeSettings([&](const AppSettings&) { ++published; });

    storage->ensurePrimaryCloneRole();  // nothing to adopt: no change, no save
    EXPECT_EQ(published, 1);
    loop.advance(1s);
    EXPECT_FALSE(fs::exists(defaultsFile()));

    CloneRole role{makeUuid(), "Poet", "write in verse", "lyrical", std::nullopt};
    storage->upsertCloneRole(role, true);
    EXPECT_EQ(published, 2);
    EXPECT_EQ(storage->activeCloneRole(), role);
    EXPECT_EQ(storage->settings().cloneSystemPrompt, "write in verse");
    storage->deleteCloneRole(role.id);
    EXPECT_EQ(storage->settings().cloneSystemPrompt, "");
    storage->flushSettings();
    EXPECT_EQ(storedDefaults()["ostaveil.settings"]["cloneRoles"], Json::array());
}

}  // namespace
}  // namespace corvanta
