#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "App/AppFixture.h"
#include "App/AppState.h"
#include "Cowork/CoworkErrorText.h"
#include "Cowork/CoworkShared.h"
#include "Cowork/WorkspaceBackupService.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Json.h"
#include "Foundation/ManualMainLoop.h"
#include "Notch/Views/NotchIslandWindowController.h"
#include "Localization/UIText.h"
#include "Notch/TextSelectionControl.h"
#include "Notes/NoteEntry.h"
#include "Storage/StorageManager.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

// The composition root with windows, every model provider played by a loopback server.
class NotchWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        offscreenApplication();
        const std::string reply =
            dumpCompact(Json{{"choices", Json::array({Json{{"message", Json{{"content", "The code is 4711."}}}}})}});
        for (const char* path : {"/pollinations/v1/chat/completions", "/nvidia/v1/chat/completions",
                                 "/glm/api/paas/v4/chat/completions", "/openai/v1/chat/completions"}) {
            server.on("POST", path).reply(200, "application/json", reply);
        }
    }

    void build() {
        PlatformServices platform = fakePlatform(
            loop, StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), input, speech);
        platform.withWindows = true;
        pointGatewayAt(platform, server.baseURL());
        app = std::make_unique<AppState>(std::move(platform));
    }

    TempDir dir;
    ManualMainLoop loop;
    FakeHttpServer server;
    std::shared_ptr<FakeSpeechEngine> speech = std::make_shared<FakeSpeechEngine>();
    std::shared_ptr<FakeGlobalInputSource> input = std::make_shared<FakeGlobalInputSource>();
    std::unique_ptr<AppState> app;
};

TEST_F(NotchWiringTest, TheIslandsContextCarriesTheRealMiniPanelAndToolbox) {
    build();
    NotchIslandWindowController* notch = app->notchIslandController();
    ASSERT_NE(notch, nullptr);
    const NotchContext& context = notch->context();
    ASSERT_NE(app->immersivePanel(), nullptr);
    EXPECT_EQ(context.immersivePanel, app->immersivePanel());
    ASSERT_NE(context.textSelection, nullptr);

    // The toolbox control runs the application's toolbox: a repeated start keeps one monitor.
    struct Case {
        bool start;
        bool runningAfter;
        std::size_t monitorsAfter;
    };
    const Case cases[] = {{true, true, 1}, {true, true, 1}, {false, false, 0}, {true, true, 1}, {false, false, 0}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        if (c.start)
            context.textSelection->startTextSelection();
        else
            context.textSelection->stopTextSelection();
        loop.runUntilIdle();
        EXPECT_EQ(app->textSelectionController().isRunning(), c.runningAfter);
        EXPECT_EQ(app->eventMonitors().observerCount(), c.monitorsAfter);
    }
}

TEST_F(NotchWiringTest, ASendFromTheNotchWithEveryNoteIsAnsweredAndStored) {
    // Both stores full: 200 local notes and 500 imported ones.
    OrderedJson imported = OrderedJson::array();
    for (int i = 0; i < 500; ++i) {
        NoteEntry note;
        note.id = makeUuid();
        note.content = "imported note " + std::to_string(i);
        imported.push_back(toJSON(note));
    }
    dir.write("data/Corvanta/apple-notes.json", dumpCompact(imported));
    build();
    NotesManager& notes = app->notesManager();
    ASSERT_TRUE(loop.runUntil([&] { return notes.hasLoadedNotes() && notes.hasLoadedImportedNotes(); }, 5s));
    for (int i = 0; i < 200; ++i) notes.addNote("local note " + std::to_string(i));
    ASSERT_EQ(notes.importedEntries().size(), 500u);

    NotchIslandWindowController* notch = app->notchIslandController();
    ASSERT_NE(notch, nullptr);
    NotchAssistantModel& assistant = notch->assistantModel();
    ASSERT_TRUE(loop.runUntil([&] { return assistant.hasLoaded(); }, 5s));
    assistant.notesEnabled.set(true);
    assistant.inputText.set("what is the door code?");
    notch->sendAssistantMessage();
    ASSERT_TRUE(loop.runUntil([&] { return assistant.messages().size() == 2; }, 10s));
    EXPECT_EQ(assistant.messages().back().displayText, "The code is 4711.");
    EXPECT_FALSE(assistant.isProcessing.value());

    ASSERT_FALSE(server.requests().empty());
    const std::string body = server.requests().front().body;
    EXPECT_NE(body.find("(local + Apple Notes)"), std::string::npos);
    // Every one of the 700 note lines arrives whole, each on a line of its own.
    std::string prompt;
    const Json sent = parseJson(body).valueOr(Json());
    for (const Json& message : sent["messages"]) {
        if (message["content"].is_string()) prompt += message["content"].get<std::string>() + "\n";
    }
    int missing = 0;
    for (int i = 0; i < 200; ++i) missing += prompt.find("\n- local note " + std::to_string(i) + "\n") == std::string::npos;
    for (int i = 0; i < 500; ++i) missing += prompt.find("\n- imported note " + std::to_string(i) + "\n") == std::string::npos;
    EXPECT_EQ(missing, 0);

    app->flushForTermination();
    const std::string stored = TempDir::read(app->storageManager().applicationSupportFolder() / "notch-assistant.json");
    EXPECT_NE(stored.find("The code is 4711."), std::string::npos);
}

TEST_F(NotchWiringTest, NotchBackupsGoThroughTheSharedServiceAndItsGuard) {
    const std::filesystem::path workspace = dir.path() / "workspace";
    std::filesystem::create_directories(workspace);
    std::ofstream(workspace / "draft.md") << "first";
    build();
    app->storageManager().updateSettings([&](AppSettings& s) { s.coworkWorkspacePath = workspace.string(); });
    NotchIslandWindowController* notch = app->notchIslandController();
    ASSERT_NE(notch, nullptr);
    const NotchContext& context = notch->context();
    ASSERT_TRUE(context.backupWorkspace);
    ASSERT_TRUE(context.restoreWorkspace);
    ASSERT_TRUE(context.workspaceBusy);

    std::optional<std::pair<bool, std::string>> outcome;
    const auto report = [&](bool ok, std::string text) { outcome.emplace(ok, std::move(text)); };
    context.backupWorkspace(report);
    ASSERT_TRUE(loop.runUntil([&] { return outcome.has_value(); }, 20s));
    ASSERT_TRUE(outcome->first) << outcome->second;
    const std::filesystem::path backup = outcome->second;
    EXPECT_EQ(TempDir::read(backup / "draft.md"), "first");

    std::ofstream(workspace / "draft.md", std::ios::trunc) << "changed";
    outcome.reset();
    context.restoreWorkspace(backup.string(), report);
    ASSERT_TRUE(loop.runUntil([&] { return outcome.has_value(); }, 20s));
    EXPECT_TRUE(outcome->first) << outcome->second;
    EXPECT_EQ(TempDir::read(workspace / "draft.md"), "first");

    // A run of the immersive panel holds the workspace the notch sees, and refuses its backups.
    {
        auto hold = app->workspaceBackups().holdWorkspace();
        EXPECT_TRUE(context.workspaceBusy());
        outcome.reset();
        context.backupWorkspace(report);
        ASSERT_TRUE(loop.runUntil([&] { return outcome.has_value(); }, 20s));
        EXPECT_FALSE(outcome->first);
        EXPECT_EQ(outcome->second, cowork::WorkspaceBusyError().what());
    }
    EXPECT_FALSE(context.workspaceBusy());
}

TEST_F(NotchWiringTest, NotchErrorsAreDescribedAsVodiroErrors) {
    build();
    NotchIslandWindowController* notch = app->notchIslandController();
    ASSERT_NE(notch, nullptr);
    const auto& describe = notch->context().assistant.describeError;
    ASSERT_TRUE(describe);
    const cowork::CoworkError invalid(cowork::CoworkError::Kind::invalidWorkspace);
    const std::runtime_error plain("disk full");
    // An inaccessible workspace reads as the notice in the interface language, anything else as itself.
    const AppLanguage previous = uitext::currentLanguage();
    uitext::setCurrentLanguage(AppLanguage::ja);
    const std::vector<std::pair<const std::exception*, std::string>> cases{
        {&invalid, cowork::describeCoworkError(invalid, AppLanguage::ja)},
        {&plain, "disk full"},
    };
    for (const auto& [error, expected] : cases) EXPECT_EQ(describe(*error), expected) << error->what();
    uitext::setCurrentLanguage(previous);
    EXPECT_NE(cases.front().second, invalid.what());
}

}  // namespace
}  // namespace corvanta::testing
