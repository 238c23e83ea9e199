#include "Cowork/Tools/Backups.h"
#include "Cowork/Tools/WorkspaceAccessResolver.h"

#include "Foundation/ManualMainLoop.h"
#include "Storage/StorageManager.h"
#include "Storage/StoragePaths.h"
#include "Storage/WorkspaceBookmark.h"

#include "WorkspaceFixture.h"

#include <cstdlib>

namespace corvanta::cowork::testing {
namespace {

class AccessTest : public WorkspaceTest {
protected:
    ManualMainLoop loop;
    StoragePaths paths = StoragePaths::underBases(temp.path() / "config", temp.path() / "data");
    std::unique_ptr<StorageManager> storage =
        std::make_unique<StorageManager>(StorageManager::Dependencies{paths, loop, nullptr, {}});
    fs::path runDirectory = temp.path() / "run";

    void configure(const std::string& path, std::optional<std::string> bookmark = std::nullopt) {
        storage->updateSettings([&](AppSettings& settings) {
            settings.coworkWorkspacePath = path;
            settings.coworkWorkspaceBookmark = std::move(bookmark);
        });
    }
    WorkspaceAccess resolve() { return resolveWorkspaceAccess(runDirectory, storage->settings(), *storage, loop); }

    CoworkError::Kind failure(const std::function<void()>& call) {
        try {
            call();
        } catch (const CoworkError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no CoworkError";
        return CoworkError::Kind::emptyTask;
    }
};

TEST_F(AccessTest, BlankPathUsesTheRunFolderButNotForTheChatPanels) {
    configure(" \n ");
    const WorkspaceAccess access = resolve();
    EXPECT_EQ(access.url, runDirectory / "workspace");
    EXPECT_FALSE(access.accessGranted);
    EXPECT_TRUE(fs::is_directory(access.url));
    EXPECT_EQ(failure([&] { resolveConfiguredWorkspace(*storage, loop); }), CoworkError::Kind::invalidWorkspace);
    EXPECT_EQ(failure([&] { backupWorkspaceState(*storage, loop); }), CoworkError::Kind::invalidWorkspace);
}

TEST_F(AccessTest, PathIsTrimmedCreatedAndTildeExpanded) {
    configure("  " + (temp.path() / "new/deep/ws/").string() + "\n");
    EXPECT_EQ(resolve().url, temp.path() / "new/deep/ws");
    EXPECT_TRUE(fs::is_directory(temp.path() / "new/deep/ws"));

    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", temp.path().c_str(), 1);
    configure("~/picked");
    EXPECT_EQ(resolve().url, temp.path() / "picked");
    EXPECT_EQ(expandTilde("~"), temp.path());
    EXPECT_EQ(expandTilde("a/~"), fs::path("a/~"));
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(AccessTest, AFileIsNoWorkspace) {
    const fs::path plain = temp.write("plain.txt", "x");
    configure(plain.string());
    EXPECT_EQ(failure([&] { resolve(); }), CoworkError::Kind::invalidWorkspace);
}

TEST_F(AccessTest, BookmarksAndStaleness) {
    configure(ws.string(), makeWorkspaceBookmark(ws));
    EXPECT_EQ(resolve().url, ws);
    loop.runUntilIdle();
    EXPECT_TRUE(storage->settings().coworkWorkspaceBookmark.has_value());

    // Another folder under the same path: still used this time, the bookmark dropped afterwards.
    const std::optional<std::string> bookmark = makeWorkspaceBookmark(ws);
    fs::rename(ws, temp.path() / "moved");
    fs::create_directories(ws);
    configure(ws.string(), bookmark);
    EXPECT_EQ(resolve().url, ws);
    EXPECT_TRUE(storage->settings().coworkWorkspaceBookmark.has_value());
    loop.runUntilIdle();
    EXPECT_FALSE(storage->settings().coworkWorkspaceBookmark.has_value());
    EXPECT_EQ(storage->settings().coworkWorkspacePath, ws.string());

    // A bookmark whose folder is gone is passed over for the path, which is created.
    const fs::path gone = temp.path() / "gone";
    fs::create_directories(gone);
    const std::optional<std::string> goneBookmark = makeWorkspaceBookmark(gone);
    fs::remove(gone);
    configure(gone.string(), goneBookmark);
    EXPECT_EQ(resolve().url, gone);
    EXPECT_TRUE(fs::is_directory(gone));
}

TEST_F(AccessTest, CoworkDirectoriesAreCreatedOnce) {
    const fs::path first = coworkDirectory(ws, "attachments");
    EXPECT_EQ(first, ws / ".cowork/attachments");
    EXPECT_TRUE(fs::is_directory(first));
    file(".cowork/attachments/kept.txt");
    EXPECT_EQ(coworkDirectory(ws, "attachments"), first);
    EXPECT_TRUE(exists(".cowork/attachments/kept.txt"));
}

TEST_F(AccessTest, ChatPanelBackupAndRestore) {
    configure(ws.string());
    file("a.txt", "before");
    const std::string backup = backupWorkspaceState(*storage, loop);
    EXPECT_EQ(fs::path(backup).parent_path(), ws / ".cowork/backup");
    EXPECT_FALSE(fs::exists(paths.applicationSupportFolder / "CoworkRuns")) << "no empty run folder per backup";
    file("a.txt", "after");
    const std::string message = restoreWorkspaceState(backup, *storage, loop);
    EXPECT_TRUE(message.starts_with("Moved 1 item(s) to redo at ")) << message;
    EXPECT_TRUE(message.ends_with("\n\nRestored 1 file(s) from " + backup + ".\nFiles:\na.txt")) << message;
    EXPECT_EQ(read("a.txt"), "before");

    const std::string missing = (ws / ".cowork/backup/none").string();
    EXPECT_EQ(restoreWorkspaceState(missing, *storage, loop),
              "Error: Backup path is not a directory.\n\nError: Backup path is not a directory.");
}

}  // namespace
}  // namespace corvanta::cowork::testing
