#include "Cowork/Tools/Backups.h"

#include "UnprivilegedRun.h"
#include "WorkspaceFixture.h"

#include <cctype>

#include <sys/xattr.h>

namespace corvanta::cowork::testing {
namespace {

using BackupTest = WorkspaceTest;

// "<prefix>yyyyMMdd_HHmmss_XXXXXX" with upper-case hexadecimal digits at the end.
bool isStampedName(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 22) return false;
    const std::string rest = name.substr(prefix.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (i == 8 || i == 15) {
            if (c != '_') return false;
        } else if (i > 15) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c))) return false;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// A fixed time a year ago plus the given seconds, so equal arguments give equal dates.
void setModificationTime(const fs::path& path, int seconds) {
    static const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    fs::last_write_time(path, base + std::chrono::seconds(seconds));
}

TEST_F(BackupTest, BackupCopiesVisibleItemsIntoAStampedFolder) {
    file("a.txt", "A");
    file("docs/b.md", "B");
    folder("empty");
    file(".env", "hidden");
    file(".cowork/attachments/c.png");
    file(".cowork_trash/d.txt");
    const WorkspaceBackupResult result = createWorkspaceBackup(ws);
    EXPECT_EQ(result.url.parent_path(), ws / ".cowork/backup");
    EXPECT_TRUE(isStampedName(result.url.filename().string(), "workspace_")) << result.url;
    EXPECT_EQ(result.copiedCount, 2);
    EXPECT_EQ(result.skippedCount, 0);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(corvanta::testing::TempDir::read(result.url / "docs/b.md"), "B");
    EXPECT_TRUE(fs::is_directory(result.url / "empty"));
    EXPECT_FALSE(fs::exists(result.url / ".env"));
    EXPECT_FALSE(fs::exists(result.url / ".cowork"));

    const WorkspaceBackupResult second = createWorkspaceBackup(ws);
    EXPECT_NE(second.url, result.url);
}

// Each folder of a backup is as closed as the workspace folder it keeps, and the agent's folders
// holding it no more open than the workspace's top, also where an earlier version left them open.
TEST_F(BackupTest, ABackupIsAsClosedAsTheWorkspace) {
    fs::permissions(temp.path(), fs::perms(0755));
    fs::permissions(ws, fs::perms(0751));
    file("shared.txt", "open");
    file("vault/inner/token.txt", "TOKEN");
    file("team/plan.txt", "PLAN");
    fs::permissions(ws / "vault", fs::perms(0700));
    fs::permissions(ws / "vault/inner", fs::perms(0777));
    fs::permissions(ws / "team", fs::perms(0770));
    folder(".cowork/backup");
    fs::permissions(ws / ".cowork", fs::perms(0777));
    fs::permissions(ws / ".cowork/backup", fs::perms(0775));
    // A folder whose access ACL lets one named user in and its owning group nothing: its mode's
    // group bits are the ACL's mask (0770), and its copy lets the group in no more than the ACL did.
    folder("named");
    const std::string acl("\x02\0\0\0"
                          "\x01\0\x07\0\xff\xff\xff\xff"
                          "\x02\0\x07\0\xfe\xff\0\0"
                          "\x04\0\0\0\xff\xff\xff\xff"
                          "\x10\0\x07\0\xff\xff\xff\xff"
                          "\x20\0\0\0\xff\xff\xff\xff",
                          44);
    const bool acls = ::setxattr((ws / "named").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    if (!acls) fs::permissions(ws / "named", fs::perms(0700));
    const WorkspaceBackupResult result = createWorkspaceBackup(ws);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(result.copiedCount, 3);
    EXPECT_EQ(mode("named"), acls ? 0770U : 0700U);
    const std::string backup = result.url.lexically_relative(ws).string();
    for (const auto& [folder, expected] : std::vector<std::pair<std::string, mode_t>>{
             {".cowork", 0751},
             {".cowork/backup", 0751},
             {backup, 0751},
             {backup + "/vault", 0700},
             {backup + "/vault/inner", 0777},
             {backup + "/team", 0770},
             {backup + "/named", 0700}}) {
        EXPECT_EQ(mode(folder), expected) << folder;
    }
    EXPECT_EQ(read(backup + "/vault/inner/token.txt"), "TOKEN");
    if (::getuid() == 0) {
        // Another user reads what the workspace lets them (the control), and not the kept file.
        fs::permissions(ws, fs::perms(0755));
        fs::permissions(ws / ".cowork", fs::perms(0755));
        fs::permissions(ws / ".cowork/backup", fs::perms(0755));
        fs::permissions(result.url, fs::perms(0755));
        EXPECT_EQ(readErrorOfNobody(ws / "shared.txt"), 0);
        EXPECT_EQ(readErrorOfNobody(ws / "vault/inner/token.txt"), EACCES);
        EXPECT_EQ(readErrorOfNobody(result.url / "vault/inner/token.txt"), EACCES);
    }
}

TEST_F(BackupTest, HiddenOnlyWorkspaceGivesAnEmptyBackup) {
    file(".only-hidden");
    const WorkspaceBackupResult result = createWorkspaceBackup(ws);
    EXPECT_TRUE(fs::is_empty(result.url));
    EXPECT_EQ(backupSummaryMessage(true, result), "Workspace backup created at " + result.url.string() + ". Copied 0 file(s).");
}

TEST_F(BackupTest, SummaryInBothLanguages) {
    WorkspaceBackupResult result{"/w/.cowork/backup/workspace_x", 4, 2, {}, nullptr};
    for (int i = 1; i <= 7; ++i) result.errors.push_back("Error: e" + std::to_string(i) + " for f");
    EXPECT_EQ(backupSummaryMessage(true, result),
              "Workspace backup created at /w/.cowork/backup/workspace_x. Copied 4 file(s). Skipped 2.\nErrors (7):\n"
              "Error: e1 for f\nError: e2 for f\nError: e3 for f\nError: e4 for f\nError: e5 for f");
    EXPECT_EQ(backupSummaryMessage(false, result),
              "已创建工作区备份：/w/.cowork/backup/workspace_x。 已备份 4 个文件。 已跳过 2 个。\n错误 (7):\n"
              "Error: e1 for f\nError: e2 for f\nError: e3 for f\nError: e4 for f\nError: e5 for f");
    EXPECT_EQ(backupSummaryMessage(false, WorkspaceBackupResult{"/b", 1, 0, {}, nullptr}), "已创建工作区备份：/b。 已备份 1 个文件。");
}

TEST_F(BackupTest, ListingBackupsNewestFirst) {
    EXPECT_EQ(text("list_backups"), "No backups found.");
    EXPECT_TRUE(fs::is_directory(ws / ".cowork/backup"));
    const fs::path older = folder(".cowork/backup/workspace_20240101_000000_AAAAAA");
    const fs::path newer = folder(".cowork/backup/workspace_20240102_000000_BBBBBB");
    const fs::path handMade = folder(".cowork/backup/by-hand");
    file(".cowork/backup/plain.txt");
    setModificationTime(older, 10);
    setModificationTime(newer, 20);
    setModificationTime(handMade, 20);
    EXPECT_EQ(text("backups"),
              "1. .cowork/backup/workspace_20240102_000000_BBBBBB\n2. .cowork/backup/by-hand\n"
              "3. .cowork/backup/workspace_20240101_000000_AAAAAA");
    EXPECT_TRUE(run("list_backup").touchedFiles.empty());
}

class RestoreTest : public BackupTest {
protected:
    fs::path backupWith(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, contents] : files) file(name, contents);
        const fs::path backup = createWorkspaceBackup(ws).url;
        for (const auto& [name, contents] : files) fs::remove_all(ws / fs::path(name).begin()->string());
        return backup;
    }
};

TEST_F(RestoreTest, RestoreNewestWithOverwriteMovesReplacedFilesToTheTrash) {
    const fs::path backup = backupWith({{"a.txt", "from backup"}, {"sub/b.txt", "b"}});
    file("a.txt", "changed");
    file(".cowork_trash/a.txt");
    const ToolResult result = run("restore_backup");
    EXPECT_EQ(result.text, "Restored 2 file(s) from " + backup.string() + ".\nFiles:\na.txt\nsub/b.txt");
    EXPECT_EQ(relativeTouched(result), (std::vector<std::string>{"a.txt", "sub/b.txt"}));
    EXPECT_EQ(read("a.txt"), "from backup");
    EXPECT_EQ(read(".cowork_trash/a_1.txt"), "changed");
}

TEST_F(RestoreTest, WithoutOverwriteExistingFilesAreSkipped) {
    const fs::path backup = backupWith({{"a.txt", "from backup"}, {"c.txt", "c"}});
    file("a.txt", "mine");
    EXPECT_EQ(text("restore", {{"overwrite", false}}),
              "Restored 1 file(s) from " + backup.string() + ". Skipped 1.\nFiles:\nc.txt");
    EXPECT_EQ(read("a.txt"), "mine");
    file("c.txt", "mine too");
    EXPECT_EQ(text("restore", {{"replace", "no"}}), "Error: No files restored.");
}

TEST_F(RestoreTest, ChoosingTheBackup) {
    const fs::path first = backupWith({{"one.txt", "1"}});
    setModificationTime(first, 10);
    const fs::path second = backupWith({{"two.txt", "2"}});
    setModificationTime(second, 20);
    EXPECT_EQ(restoreBackup(json::object(), ws), second);
    EXPECT_EQ(restoreBackup({{"index", 2}}, ws), first);
    EXPECT_EQ(restoreBackup({{"backupIndex", "1"}}, ws), second);
    EXPECT_EQ(restoreBackup({{"index", 0}}, ws), second);
    EXPECT_EQ(restoreBackup({{"index", 3}}, ws), second);
    EXPECT_EQ(restoreBackup({{"name", first.filename().string()}}, ws), first);
    EXPECT_EQ(restoreBackup({{"path", ".cowork/backup/" + first.filename().string()}}, ws), first);
    EXPECT_THROW(restoreBackup({{"index", 7}, {"latest", false}}, ws), CoworkError);
    EXPECT_EQ(text("restore_workspace", {{"index", -1}, {"newest", "no"}, {"path", "nope"}}),
              "Error: Invalid file path provided.");
}

TEST_F(RestoreTest, NoBackupsAtAllIsAnErrorText) {
    EXPECT_EQ(text("restore_backup"), "Error: Invalid file path provided.");
}

TEST_F(RestoreTest, OnlyFoldersInsideTheBackupFolderAreRestoredFrom) {
    file("keep.txt", "mine");
    const fs::path outside = temp.path() / "outside";
    temp.write("outside/secret.txt", "secret");
    const std::vector<std::string> refused = {".", ws.string(), ".cowork/backup", "../outside", outside.string()};
    for (const std::string& path : refused) {
        const ToolResult result = run("restore_backup", {{"path", path}, {"latest", false}});
        EXPECT_TRUE(result.text.starts_with("Error: ")) << path << ": " << result.text;
        EXPECT_TRUE(result.touchedFiles.empty());
    }
    EXPECT_FALSE(exists("secret.txt"));
    EXPECT_EQ(read("keep.txt"), "mine");
    EXPECT_FALSE(exists(".cowork_trash/keep.txt"));
    EXPECT_EQ(restoreFilesFromBackup(ws, ws, true).message, "Error: Backup path is not inside .cowork/backup.");
    EXPECT_EQ(restoreFilesFromBackup(outside, ws, true).message, "Error: Backup path is not inside .cowork/backup.");
    EXPECT_EQ(moveWorkspaceItemsToRedo(ws, outside).message, "Error: Backup path is not inside .cowork/backup.");
    EXPECT_TRUE(exists("keep.txt"));
}

TEST_F(RestoreTest, RestoreDoesNotFollowWorkspaceLinksOutside) {
    const fs::path backup = backupWith({{"docs/a.txt", "from backup"}});
    fs::create_directories(temp.path() / "outside");
    fs::create_directory_symlink(temp.path() / "outside", ws / "docs");
    const PlacedItems restored = restoreFilesFromBackup(backup, ws, true);
    EXPECT_TRUE(restored.items.empty());
    EXPECT_TRUE(restored.message.starts_with("Error: docs")) << restored.message;
    EXPECT_FALSE(fs::exists(temp.path() / "outside/a.txt"));
}

TEST_F(RestoreTest, EmptyFoldersOnlyAndTheTwelveFileList) {
    folder("e1/e2");
    const fs::path emptyBackup = createWorkspaceBackup(ws).url;
    fs::remove_all(ws / "e1");
    EXPECT_EQ(restoreFilesFromBackup(emptyBackup, ws, true).message, "Error: No files restored.");
    EXPECT_TRUE(fs::is_directory(ws / "e1/e2"));

    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 10; i < 22; ++i) files.emplace_back("f" + std::to_string(i) + ".txt", "x");
    const fs::path backup = backupWith(files);
    const std::string message = restoreFilesFromBackup(backup, ws, true).message;
    EXPECT_TRUE(message.ends_with("f19.txt\n... (2 more)")) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 12);
}

TEST_F(RestoreTest, RedoMovesOnlyTheOutermostItems) {
    const fs::path backup = createWorkspaceBackup(ws).url;
    file("a/x", "ax");
    folder("a/b");
    folder("c");
    file("y", "y");
    file(".hidden", "stays");
    const PlacedItems moved = moveWorkspaceItemsToRedo(ws, backup);
    ASSERT_EQ(moved.items.size(), 3u);
    const fs::path redo = moved.items.front().parent_path();
    EXPECT_EQ(redo.parent_path(), ws / ".cowork/redo");
    EXPECT_TRUE(isStampedName(redo.filename().string(), "redo_"));
    const std::string shown = ".cowork/redo/" + redo.filename().string();
    EXPECT_EQ(moved.message, "Moved 3 item(s) to redo at " + redo.string() + ".\nItems:\n" + shown + "/a\n" + shown +
                                 "/c\n" + shown + "/y");
    EXPECT_EQ(corvanta::testing::TempDir::read(redo / "a/x"), "ax");
    EXPECT_TRUE(exists(".hidden"));
    EXPECT_EQ(moveWorkspaceItemsToRedo(ws, backup).message, "");
}

TEST_F(RestoreTest, ChatPanelRestoreThroughTheRedoFolder) {
    const fs::path backup = backupWith({{"a.txt", "old"}});
    file("a.txt", "new");
    file("b.txt", "added");
    const PlacedItems redo = moveWorkspaceItemsToRedo(ws, backup);
    EXPECT_EQ(redo.items.size(), 2u);
    const PlacedItems restored = restoreFilesFromBackup(backup, ws, true);
    EXPECT_EQ(restored.message, "Restored 1 file(s) from " + backup.string() + ".\nFiles:\na.txt");
    EXPECT_EQ(read("a.txt"), "old");
    EXPECT_FALSE(exists("b.txt"));
    EXPECT_FALSE(exists(".cowork_trash"));
}

}  // namespace
}  // namespace corvanta::cowork::testing
