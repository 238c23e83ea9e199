#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "App/AppState.h"
#include "TextSelection/Views/ToolManagerWindow.h"
#include "App/ProviderStartup.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/ManualMainLoop.h"
#include "Localization/UIText.h"
#include "Notch/Views/NotchAssistantView.h"
#include "Notch/Views/NotchHistoryTabs.h"
#include "Notch/Views/NotchHotkeysTab.h"
#include "Notch/Views/NotchIslandPanel.h"
#include "Notch/Views/NotchIslandView.h"
#include "Notch/Views/NotchQuickFilesTab.h"
#include "Notch/Views/NotchIslandWindowController.h"
#include "Notch/Views/NotchNotesTab.h"
#include "Notch/Views/NotchRichTextEditor.h"
#include "App/AppFixture.h"
#include "Immersive/ImmersiveModeController.h"
#include "Platform/Fake/FakeMotionPreference.h"
#include "Storage/HistoryManager.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;
using Type = GlobalInputEvent::Type;
namespace m = hotkey_modifier;

// An AppState on the manual loop over fake platform services, with its files in a temporary
// folder. Stored settings can be written before the AppState is built.
class AppStateTest : public ::testing::Test {
protected:
    void SetUp() override { offscreenApplication(); }

    StoragePaths paths() const { return StoragePaths::underBases(dir.path() / "config", dir.path() / "data"); }

    // Writes the settings record (and other user-defaults entries) as the stored file.
    void storeDefaults(const nlohmann::json& settings, const nlohmann::json& entries = nlohmann::json::object()) {
        nlohmann::json file = entries;
        file["ostaveil.settings"] = settings;
        storedFile = file.dump(4);
        dir.write("config/Corvanta/defaults.json", storedFile);
    }
    std::string defaultsFileNow() const {
        const auto file = paths().defaultsFile();
        return std::filesystem::exists(file) ? TempDir::read(file) : std::string();
    }

    AppState& build(bool withWindows = false) {
        PlatformServices platform = fakePlatform(loop, paths(), input, speech);
        platform.withWindows = withWindows;
        app = std::make_unique<AppState>(std::move(platform));
        return *app;
    }

    bool press(KeyCode key, std::uint64_t modifiers) {
        const bool swallowed = input->send({Type::keyDown, key, modifiers, {}});
        input->send({Type::keyUp, key, modifiers, {}});
        loop.runUntilIdle();
        return swallowed;
    }

    TempDir dir;
    ManualMainLoop loop;
    std::shared_ptr<FakeSpeechEngine> speech = std::make_shared<FakeSpeechEngine>();
    std::shared_ptr<FakeGlobalInputSource> input = std::make_shared<FakeGlobalInputSource>();
    std::string storedFile;
    std::unique_ptr<AppState> app;
};

// The desktop's reduced-motion wish, read at each call; without a probe motion is not reduced.
TEST_F(AppStateTest, ExposesTheReducedMotionProbe) {
    EXPECT_FALSE(build().reduceMotion());
    app.reset();
    PlatformServices platform = fakePlatform(loop, paths(), input, speech);
    auto probe = std::make_shared<FakeMotionPreference>(true);
    platform.motionPreference = probe;
    app = std::make_unique<AppState>(std::move(platform));
    EXPECT_TRUE(app->reduceMotion());
    probe->reduced = false;
    EXPECT_FALSE(app->reduceMotion());
}

TEST_F(AppStateTest, BuildsTheServicesInOrderFromAFreshInstallation) {
    AppState& state = build(/*withWindows=*/true);
    const std::vector<std::string> expected = {
        "storageManager",     "hotkeyManager",   "contextCapturer",   "sceneRouter",
        "outputWriter",       "historyManager",  "notesManager",      "speechRecognizer",
        "hotkeyStatusHUDController", "supabaseService",
        "pollinationsService", "coworkService",  "cloneService",      "adaptivePromptLearner",
        "adaptiveCloneLearner", "aiService",     "inputStateMachine", "inputHUDController",
        "immersiveModeController", "textSelectionController"};
    EXPECT_EQ(state.constructionOrder(), expected);

    const GatewaySettings& gateway = *state.pollinationsService().settings();
    EXPECT_FALSE(gateway.openAIApiKey);
    EXPECT_FALSE(gateway.pollinationsApiKey);
    EXPECT_FALSE(gateway.nvidiaApiKey);
    EXPECT_EQ(state.inputStateMachine().currentState(), InputState::idle());
    // Nothing was stored, so nothing needed saving at start-up.
    loop.advance(1s);
    app.reset();
    EXPECT_FALSE(std::filesystem::exists(paths().defaultsFile()));
}

// The provider switches are made exclusive once at start-up; a save follows exactly where a
// switch had to be written.
TEST_F(AppStateTest, ProviderSwitchesBecomeExclusiveWithOneSaveWhereNeeded) {
    struct Row {
        const char* name;
        nlohmann::json stored;
        std::vector<const char*> onAfterwards;
        bool saved;
    };
    const std::vector<const char*> all = {"enableOpenRouter", "enableOpenAI",      "enableGemini",
                                          "enableCustomPollinations", "enableNvidiaLocal", "enableOllamaVision"};
    const Row rows[] = {
        {"OpenRouter and Ollama", {{"enableOpenRouter", true}, {"enableOllamaVision", true}}, {"enableOpenRouter"}, true},
        {"OpenRouter alone still saves", {{"enableOpenRouter", true}}, {"enableOpenRouter"}, true},
        {"OpenAI over Gemini", {{"enableOpenAI", true}, {"enableGemini", true}}, {"enableOpenAI"}, true},
        {"Gemini over custom", {{"enableGemini", true}, {"enableCustomPollinations", true}}, {"enableGemini"}, true},
        {"custom alone", {{"enableCustomPollinations", true}}, {"enableCustomPollinations"}, false},
        {"custom over NVIDIA", {{"enableCustomPollinations", true}, {"enableNvidiaLocal", true}},
         {"enableCustomPollinations"}, true},
        {"NVIDIA over Ollama", {{"enableNvidiaLocal", true}, {"enableOllamaVision", true}}, {"enableNvidiaLocal"}, true},
        {"NVIDIA alone", {{"enableNvidiaLocal", true}}, {"enableNvidiaLocal"}, false},
        {"Ollama alone", {{"enableOllamaVision", true}}, {"enableOllamaVision"}, false},
        {"none", nlohmann::json::object(), {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        ManualMainLoop rowLoop;
        const StoragePaths rowPaths = StoragePaths::underBases(folder.path() / "c", folder.path() / "d");
        bool saved = false;
        int publications = 0;
        Json after;
        {
            StorageManager storage({rowPaths, rowLoop, nullptr, {}});
            storage.updateSettings([&](AppSettings& s) {
                Json merged = toJSON(s);
                merged.update(row.stored);
                s = appSettingsFromJSON(merged);
            });
            const Subscription counting = storage.subscribeSettings([&](const AppSettings&) { ++publications; });
            publications = 0;
            saved = makeProviderSwitchesExclusive(storage);
            rowLoop.advance(1s);
            after = toJSON(storage.settings());
        }  // destruction waits for a save in flight
        EXPECT_EQ(saved, row.saved);
        EXPECT_EQ(std::filesystem::exists(rowPaths.defaultsFile()), row.saved);
        if (!row.saved) {
            EXPECT_EQ(publications, 0);
        }
        for (const char* key : all) {
            const bool expectedOn =
                std::find_if(row.onAfterwards.begin(), row.onAfterwards.end(),
                             [&](const char* on) { return std::string_view(on) == key; }) != row.onAfterwards.end();
            EXPECT_EQ(after.at(key).get<bool>(), expectedOn) << key;
        }
    }
}

TEST_F(AppStateTest, StartUpCopiesProviderSettingsAndStoredKeysIntoTheGateway) {
    storeDefaults({{"enableOpenRouter", true},
                   {"enableOllamaVision", true},
                   {"openAITextModel", ""},
                   {"openRouterModel", "  some/model  "},
                   {"voiceDictationPreference", "  Quality "},
                   {"visionModelPreference", "Quality"},
                   {"pollinationsBaseURL", " http://127.0.0.1:9/ "}},
                  {{"ostaveil.openAIApiKey", "   "},
                   {"ostaveil.openRouterApiKey", "  or-key  "},
                   {"ostaveil.nvidiaApiKey", "nv-key"}});
    AppState& state = build();
    const GatewaySettings& g = *state.pollinationsService().settings();
    EXPECT_TRUE(g.openRouterEnabled);
    EXPECT_FALSE(g.ollamaEnabled);
    EXPECT_EQ(g.openRouterApiKey, "or-key");
    EXPECT_FALSE(g.openAIApiKey) << "a key of blanks is no key";
    EXPECT_FALSE(g.nvidiaApiKey) << "NVIDIA local is off, so its key is not passed";
    EXPECT_FALSE(g.openAITextModel) << "an empty model is no override";
    EXPECT_EQ(g.openRouterModel, "some/model");
    EXPECT_EQ(g.dictationModelPreference, DictationModelPreference::quality);
    EXPECT_EQ(g.visionModelPreference, VisionModelPreference::speed) << "only exactly \"quality\" counts";
    EXPECT_EQ(g.pollinationsBaseURLOverride, "http://127.0.0.1:9");

    // The exclusivity step's save reached the file.
    loop.advance(1s);
    app.reset();
    const nlohmann::json saved = nlohmann::json::parse(defaultsFileNow());
    EXPECT_FALSE(saved.at("ostaveil.settings").at("enableOllamaVision").get<bool>());
}

TEST_F(AppStateTest, OnlyTheCustomServiceSwitchOnLeavesTheStoredFileAlone) {
    storeDefaults({{"enableCustomPollinations", true}});
    AppState& state = build();
    EXPECT_TRUE(state.pollinationsService().settings()->pollinationsCustomEnabled);
    loop.advance(1s);
    app.reset();
    EXPECT_EQ(defaultsFileNow(), storedFile);
}

// Interface language and speech locale follow the settings; an unchanged locale leaves the
// recognizer alone.
TEST_F(AppStateTest, LanguageAndSpeechLocaleFollowTheSettings) {
    speech->setRecognizerLocales({"en_US", "zh_Hant", "ja_JP"}, "en_US");
    storeDefaults({{"followSystemLanguage", false}, {"appLanguage", "zh-Hant"}});
    AppState& state = build();
    EXPECT_EQ(uitext::currentLanguage(), AppLanguage::zhHant);
    EXPECT_EQ(state.speechRecognizer().activeLocaleIdentifier(), "zh_Hant");

    state.storageManager().updateSettings([](AppSettings& s) { s.appLanguage = "ja"; });
    EXPECT_EQ(uitext::currentLanguage(), AppLanguage::ja);
    EXPECT_EQ(state.speechRecognizer().activeLocaleIdentifier(), "ja_JP");

    state.storageManager().updateSettings([](AppSettings& s) { s.appLanguage = "not-a-language"; });
    EXPECT_EQ(uitext::currentLanguage(), AppLanguage::en);
    EXPECT_EQ(state.speechRecognizer().activeLocaleIdentifier(), "en_US");
    uitext::setCurrentLanguage(AppLanguage::en);
}

TEST_F(AppStateTest, HotkeysReachTheStateMachineAndTheApplication) {
    storeDefaults({{"toggleHotkey", {{"keyCode", 50}, {"modifiersRaw", 0}}}});
    AppState& state = build();
    ASSERT_TRUE(state.startHotkeyListener());
    ASSERT_TRUE(input->isRunning());

    // The text-input hotkey is swallowed and starts listening.
    EXPECT_TRUE(press(50, 0));
    EXPECT_EQ(state.inputStateMachine().currentState(), InputState::listening());
    EXPECT_TRUE(press(53, 0));  // cancel
    EXPECT_EQ(state.inputStateMachine().currentState(), InputState::idle());

    // The dashboard hotkey posts "openDashboard".
    int dashboardRequests = 0;
    const Subscription dashboard = state.subscribeOpenDashboard([&] { ++dashboardRequests; });
    EXPECT_TRUE(press(43, m::command));
    EXPECT_EQ(dashboardRequests, 1);

    // The voice chord (modifiers only) starts and stops voice input through the state machine.
    input->send({Type::flagsChanged, 0, m::control | m::option, {}});
    input->send({Type::flagsChanged, 0, 0, {}});
    loop.runUntilIdle();
    EXPECT_EQ(state.inputStateMachine().currentState(), InputState::listeningVoice());
    EXPECT_EQ(speech->startCount(), 1);
    EXPECT_TRUE(press(53, 0));
    EXPECT_EQ(state.inputStateMachine().currentState(), InputState::idle());

    // The text-selection hotkey flips and saves its setting.
    const bool selectionBefore = state.storageManager().settings().textSelectionEnabled;
    press(17, m::command | m::option | m::shift);
    EXPECT_NE(state.storageManager().settings().textSelectionEnabled, selectionBefore);
}

TEST_F(AppStateTest, ToggleAllHotkeysTwiceDisablesThenEnablesAndRegrabs) {
    AppState& state = build(/*withWindows=*/true);
    ASSERT_TRUE(state.startHotkeyListener());
    const std::size_t allChords = input->chords().size();
    ASSERT_GT(allChords, 1u);

    press(40, m::command | m::option | m::shift);
    EXPECT_FALSE(state.storageManager().settings().hotkeysEnabled);
    EXPECT_FALSE(state.hotkeyManager().hotkeysEnabled);
    EXPECT_EQ(input->chords(), (std::vector<HotkeyConfig>{{40, m::command | m::option | m::shift}}));
    EXPECT_FALSE(press(50, 0)) << "the text-input hotkey is off with the master switch";
    EXPECT_EQ(state.inputStateMachine().currentState(), InputState::idle());

    press(40, m::command | m::option | m::shift);
    EXPECT_TRUE(state.storageManager().settings().hotkeysEnabled);
    EXPECT_EQ(input->chords().size(), allChords);
    loop.advance(1s);
    app.reset();
    const nlohmann::json saved = nlohmann::json::parse(defaultsFileNow());
    EXPECT_TRUE(saved.at("ostaveil.settings").at("hotkeysEnabled").get<bool>());
}

TEST_F(AppStateTest, AFailedListenerStartIsReportedOnceAndEverythingElseRuns) {
    input->setStartFailure("no X11 display");
    AppState& state = build();
    ScopedLogCapture logs;
    EXPECT_FALSE(state.startHotkeyListener());
    EXPECT_TRUE(logs.contains("Failed to start hotkey listener: no X11 display"));
    EXPECT_FALSE(logs.contains("[")) << "the line carries no component tag";
    EXPECT_EQ(state.inputStateMachine().currentState(), InputState::idle());
}

TEST_F(AppStateTest, TerminationFlushesTheStoresInOrderAndStopsTheListener) {
    AppState& state = build();
    ASSERT_TRUE(state.startHotkeyListener());
    state.storageManager().updateSettings([](AppSettings& s) { s.aiTimeout = 42; });
    state.storageManager().saveSettings();
    HistoryEntry entry;
    entry.id = makeUuid();
    entry.timestamp = std::chrono::system_clock::now();
    entry.inputText = "question";
    entry.outputText = "answer";
    state.historyManager().addEntry(entry);
    state.notesManager().addNote("a quick note");

    // No loop turn: the debounced saves are still pending when the flush runs.
    EXPECT_EQ(state.flushForTermination(), (std::vector<std::string>{"settings", "history", "notes tab", "notes", "notch", "hotkeys"}));
    EXPECT_FALSE(input->isRunning());
    const nlohmann::json saved = nlohmann::json::parse(defaultsFileNow());
    EXPECT_EQ(saved.at("ostaveil.settings").at("aiTimeout").get<double>(), 42);
    const std::string history = TempDir::read(state.storageManager().applicationSupportFolder() / "history.json");
    EXPECT_NE(history.find("answer"), std::string::npos);
    const std::string notes = TempDir::read(state.storageManager().applicationSupportFolder() / "notes.json");
    EXPECT_NE(notes.find("a quick note"), std::string::npos);
}


// A signed-in account whose session has expired, with the account service configured at `server`.
nlohmann::json accountEntries(const FakeHttpServer& server) {
    return {{"corvanta.accountBaseURL", server.baseURL()},
            {"corvanta.accountPublishableKey", "sb_publishable_app_test"},
            {"corvanta.accountEmailDomain", "users.example"}};
}
nlohmann::json signedInSettings() {
    return {{"userLoggedIn", true},          {"supabaseAccessToken", "access-1"}, {"supabaseRefreshToken", "refresh-1"},
            {"supabaseTokenExpiresAt", 100.0}, {"supabaseUserId", "user-1"},      {"supabaseUserEmail", "a@example.com"},
            {"userDisplayName", "Dana"}};
}

TEST_F(AppStateTest, TheNotchSettingShowsAndHidesOneIsland) {
    storeDefaults({{"notchIslandEnabled", true}});
    AppState& state = build(/*withWindows=*/true);
    NotchIslandWindowController* notch = state.notchIslandController();
    ASSERT_NE(notch, nullptr);
    NotchIslandPanel* panel = notch->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->frame(), QRectF(668.5, 0, 175, 32));

    state.storageManager().updateSettings([](AppSettings& s) { s.notchIslandEnabled = false; });
    EXPECT_FALSE(panel->isVisible());
    // Other settings changes repeat the same value: nothing happens.
    notch->model().togglePin();
    state.storageManager().updateSettings([](AppSettings& s) { s.aiTimeout = 12; });
    EXPECT_EQ(notch->model().mode.value(), NotchIslandMode::expandedPinned);
    state.storageManager().updateSettings([](AppSettings& s) { s.notchIslandEnabled = true; });
    EXPECT_EQ(state.notchIslandController(), notch);
    EXPECT_EQ(notch->panel(), panel);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(AppStateTest, EveryOfferedIslandTabButThePetShowsItsView) {
    storeDefaults({{"notchIslandEnabled", true}, {"notchGalleryEnabled", false}});
    AppState& state = build(/*withWindows=*/true);
    HistoryEntry entry;
    entry.id = makeUuid();
    entry.timestamp = std::chrono::system_clock::now();
    entry.inputText = "reachable";
    state.historyManager().addEntry(entry);
    NotchIslandWindowController* notch = state.notchIslandController();
    ASSERT_NE(notch, nullptr);
    notch->model().togglePin();
    loop.advance(500ms);
    NotchIslandView& view = *notch->view();
    EXPECT_EQ(view.tabButton(NotchTab::pet), nullptr);
    EXPECT_EQ(view.tabButton(NotchTab::gallery), nullptr);

    const auto open = [&](NotchTab tab) -> QWidget* {
        auto* button = dynamic_cast<QAbstractButton*>(view.tabButton(tab));
        if (button == nullptr) return nullptr;
        button->click();
        return view.currentContent();
    };
    EXPECT_NE(dynamic_cast<NotchAssistantView*>(open(NotchTab::assistant)), nullptr);
    EXPECT_NE(dynamic_cast<NotchHotkeysTab*>(open(NotchTab::hotkeys)), nullptr);
    EXPECT_NE(dynamic_cast<NotchQuickFilesTab*>(open(NotchTab::quickFiles)), nullptr);
    auto* history = dynamic_cast<NotchHistoryTab*>(open(NotchTab::history));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(loop.runUntil([&] { return history->rows().size() == 1; }, 5s));
    EXPECT_EQ(history->rows()[0]->instructionText(), "reachable");

    state.storageManager().updateSettings([](AppSettings& s) { s.notchGalleryEnabled = true; });
    EXPECT_NE(dynamic_cast<NotchGalleryTab*>(open(NotchTab::gallery)), nullptr);
}

TEST_F(AppStateTest, TheIslandIsLeftUnbuiltWhileItsSettingIsOffAndWithoutWindows) {
    AppState& withWindows = build(/*withWindows=*/true);
    EXPECT_FALSE(std::filesystem::exists(withWindows.storageManager().applicationSupportFolder() / "notch-assistant.json"));
    EXPECT_EQ(withWindows.flushForTermination(), (std::vector<std::string>{"settings", "history", "notes tab", "notes", "notch", "hotkeys"}));
    app.reset();
    storeDefaults({{"notchIslandEnabled", true}});
    AppState& headless = build(/*withWindows=*/false);
    EXPECT_EQ(headless.notchIslandController(), nullptr);
    headless.clearNotchConversations();  // nothing to reach
}

TEST_F(AppStateTest, TheToolManagerControllerIsMadeOnFirstUseAndOnlyWithWindows) {
    AppState& withWindows = build(/*withWindows=*/true);
    TextSelectionToolManagerWindowController* manager = withWindows.textSelectionToolManagerWindowController();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->window(), nullptr);  // no window until it is shown
    EXPECT_EQ(withWindows.textSelectionToolManagerWindowController(), manager);
    app.reset();
    EXPECT_EQ(build(/*withWindows=*/false).textSelectionToolManagerWindowController(), nullptr);
}

TEST_F(AppStateTest, TerminationWritesTheNotchConversationsAfterTheNotes) {
    storeDefaults({{"notchIslandEnabled", true}});
    AppState& state = build(/*withWindows=*/true);
    NotchAssistantModel& assistant = state.notchIslandController()->assistantModel();
    ASSERT_TRUE(loop.runUntil([&] { return assistant.hasLoaded(); }, 5s));
    const std::string id = assistant.ensureActiveConversationID();
    assistant.appendMessage({makeUuid(), NotchAssistantRole::user, "kept for later", "kept for later", nullptr, std::nullopt},
                            id, true);
    EXPECT_EQ(state.flushForTermination(), (std::vector<std::string>{"settings", "history", "notes tab", "notes", "notch", "hotkeys"}));
    const std::string stored = TempDir::read(state.storageManager().applicationSupportFolder() / "notch-assistant.json");
    EXPECT_NE(stored.find("kept for later"), std::string::npos);

    // The settings page's clear reaches the same conversations.
    state.clearNotchConversations();
    const std::string cleared = TempDir::read(state.storageManager().applicationSupportFolder() / "notch-assistant.json");
    EXPECT_EQ(cleared.find("kept for later"), std::string::npos);
    EXPECT_EQ(assistant.conversations.value().size(), 1u);
}

TEST_F(AppStateTest, TerminationSavesTheNotesTabsPendingEditBeforeTheNotes) {
    storeDefaults({{"notchIslandEnabled", true}, {"notchNotesEnabled", true}});
    AppState& state = build(/*withWindows=*/true);
    NotchIslandWindowController* notch = state.notchIslandController();
    ASSERT_NE(notch, nullptr);
    ASSERT_TRUE(loop.runUntil([&] { return state.notesManager().hasLoadedNotes(); }, 5s));
    notch->view()->selectTab(NotchTab::notes);
    NotchNotesTab* tab = notch->notesTab();
    ASSERT_NE(tab, nullptr);
    // Typed into the editor, and the application quits within the autosave's pause: the flush
    // reads what the editor holds.
    // (Inserted at the cursor as typing does: QTest's key events would leave its own keyboard device
    // to be destroyed after the application, at exit.)
    tab->editor()->textCursor().insertText(QStringLiteral("typed just before quitting"));
    ASSERT_TRUE(tab->model().hasPendingSave());
    EXPECT_EQ(state.flushForTermination(),
              (std::vector<std::string>{"settings", "history", "notes tab", "notes", "notch", "hotkeys"}));
    EXPECT_FALSE(tab->model().hasPendingSave());
    const std::string notes = TempDir::read(state.storageManager().applicationSupportFolder() / "notes.json");
    EXPECT_NE(notes.find("typed just before quitting"), std::string::npos);
}

// A kill in the middle of a save leaves the store's temporary file; each store removes its own when
// it loads its file at start-up, and leaves everything else in the folders alone.
TEST_F(AppStateTest, EveryStoreRemovesTheTemporaryFileAKillLeftWhenItLoads) {
    storeDefaults({{"notchIslandEnabled", true}, {"enableLocalLearning", true}, {"enableProfileLearning", true}});
    const std::vector<std::string> leftovers{
        "config/Corvanta/.defaults.json.tmp-a1B2c3",         "data/Corvanta/.scenes.json.tmp-a1B2c3",
        "data/Corvanta/.history.json.tmp-a1B2c3",            "data/Corvanta/.notes.json.tmp-a1B2c3",
        "data/Corvanta/.notch-assistant.json.tmp-a1B2c3",    "data/Corvanta/.adaptive_prompt_state.json.tmp-a1B2c3",
        "data/Corvanta/.adaptive_clone_state.json.tmp-a1B2c3", "data/Corvanta/.profile_knowledge_base.json.tmp-a1B2c3"};
    for (const std::string& file : leftovers) dir.write(file, "{\"cut");
    const std::filesystem::path unrelated = dir.write("data/Corvanta/.report.tmp-a1B2c3", "kept");

    AppState& state = build(/*withWindows=*/true);
    NotchAssistantModel& assistant = state.notchIslandController()->assistantModel();
    ASSERT_TRUE(loop.runUntil(
        [&] { return state.historyManager().isLoaded() && state.notesManager().hasLoadedNotes() && assistant.hasLoaded(); },
        5s));
    (void)state.adaptivePromptLearner().state();  // the learners load on their queues
    (void)state.adaptiveCloneLearner().knowledgeBase();
    for (const std::string& file : leftovers) EXPECT_FALSE(std::filesystem::exists(dir / file)) << file;
    EXPECT_EQ(TempDir::read(unrelated), "kept");
}

TEST_F(AppStateTest, TheStartUpTaskRenewsTheSessionBeforeTheRestOfStartUp) {
    FakeHttpServer server;
    server.on("POST", "/auth/v1/token")
        .reply(200, "application/json", R"({"access_token":"access-2","refresh_token":"refresh-2","expires_in":3600})")
        .delay(300ms);
    storeDefaults(signedInSettings(), accountEntries(server));
    AppState& state = build();
    std::vector<std::string> steps;
    state.afterStartupRefresh([&] { steps.push_back("rest of start-up"); });
    loop.runUntilIdle();
    EXPECT_FALSE(state.startupRefreshFinished());
    EXPECT_TRUE(steps.empty());
    ASSERT_TRUE(loop.runUntil([&] { return state.startupRefreshFinished(); }, 10s));
    EXPECT_EQ(steps, std::vector<std::string>{"rest of start-up"});
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].query, "grant_type=refresh_token");
    EXPECT_EQ(server.requests()[0].header("apikey"), "sb_publishable_app_test");
    EXPECT_EQ(state.storageManager().settings().supabaseAccessToken, "access-2");
    // Later callers run at once.
    state.afterStartupRefresh([&] { steps.push_back("late"); });
    EXPECT_EQ(steps.back(), "late");
}

TEST_F(AppStateTest, WithoutAccountConfigurationStartUpGoesOnAtOnce) {
    storeDefaults(signedInSettings());
    AppState& state = build();
    EXPECT_FALSE(state.supabaseService().isConfigured());
    loop.runUntilIdle();
    EXPECT_TRUE(state.startupRefreshFinished());
    EXPECT_EQ(state.storageManager().settings().supabaseAccessToken, "access-1");
}

TEST_F(AppStateTest, TheActivationPushRunsOnceAtATimeAndSkipsARepeat) {
    FakeHttpServer server;
    server.on("POST", "/auth/v1/token")
        .reply(200, "application/json", R"({"access_token":"access-2","refresh_token":"refresh-2","expires_in":86400})");
    server.on("POST", "/rest/v1/profiles").reply(201).delay(100ms);
    server.on("PUT", "/auth/v1/user").reply(200, "application/json", "{}");
    storeDefaults(signedInSettings(), accountEntries(server));
    AppState& state = build();
    ASSERT_TRUE(loop.runUntil([&] { return state.startupRefreshFinished(); }, 10s));
    server.clearRequests();
    const auto upserts = [&] {
        const auto requests = server.requests();
        return std::count_if(requests.begin(), requests.end(), [](const RecordedRequest& r) { return r.method == "POST"; });
    };
    ActivationPush& push = state.activationPush();
    push.applicationBecameActive();
    push.applicationBecameActive();  // one is running
    ASSERT_TRUE(loop.runUntil([&] { return !push.running(); }, 10s));
    EXPECT_EQ(upserts(), 1);
    push.applicationBecameActive();  // nothing changed since
    loop.runUntilIdle();
    EXPECT_FALSE(push.running());
    EXPECT_EQ(upserts(), 1);

    state.storageManager().updateSettings([](AppSettings& s) { s.userDisplayName = "Dana B"; });
    push.applicationBecameActive();
    ASSERT_TRUE(loop.runUntil([&] { return !push.running(); }, 10s));
    EXPECT_EQ(upserts(), 2);
    EXPECT_EQ(nlohmann::json::parse(server.requests().back().body), (nlohmann::json{{"data", {{"display_name", "Dana B"}}}}));

    loop.advance(ActivationPush::kQuietPeriod);  // the same values again, but long after
    push.applicationBecameActive();
    ASSERT_TRUE(loop.runUntil([&] { return !push.running(); }, 10s));
    EXPECT_EQ(upserts(), 3);
}

// The mini chat: its hotkey toggles the panel, the screenshot hotkey takes a region into the
// chat, and the settings pages' panel control is the same panel.
TEST_F(AppStateTest, ImmersiveHotkeysDriveTheMiniChat) {
    AppState& state = build();
    ASSERT_TRUE(state.startHotkeyListener());
    ImmersiveModeController& panel = state.immersiveModeController();
    std::vector<bool> seen;
    Subscription subscription = state.immersivePanel()->subscribeActive([&](bool active) { seen.push_back(active); });
    EXPECT_TRUE(press(34, m::command | m::option | m::shift));
    EXPECT_TRUE(panel.isActive());
    EXPECT_TRUE(press(34, m::command | m::option | m::shift));
    EXPECT_FALSE(panel.isActive());
    state.immersivePanel()->showImmersivePanel();  // the settings switch or the notch row
    EXPECT_TRUE(panel.isActive());
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));

    auto screens = std::static_pointer_cast<FakeScreenCapture>(state.platform().screens);
    screens->setRegionImage(FakeScreenCapture::testImage(40, 30));
    EXPECT_TRUE(press(1, m::command | m::option | m::shift));
    ASSERT_TRUE(loop.runUntil([&] { return panel.model().pendingAttachment.value().has_value(); }, 10s));
    EXPECT_EQ(screens->regionCaptures(), 1);
    EXPECT_EQ(panel.model().pendingAttachment.value()->fileName, std::optional<std::string>("Screenshot"));
}

}  // namespace
}  // namespace corvanta::testing
