#include "Cowork/Tools/Trash.h"

#include "UnprivilegedRun.h"
#include "WorkspaceFixture.h"

#include <sys/xattr.h>

namespace corvanta::cowork::testing {
namespace {

using TrashTest = WorkspaceTest;

TEST_F(TrashTest, DeletionMovesIntoTheTrashUnderAFreeName) {
    file("docs/notes.txt", "mine");
    file(".cowork_trash/notes.txt");
    file(".cowork_trash/notes_1.txt");
    const ToolResult result = run("delete_file", {{"path", "docs/notes.txt"}});
    EXPECT_EQ(result.text, "Moved " + (ws / "docs/notes.txt").string() + " to Vodiro trash at .cowork_trash/notes_2.txt.");
    EXPECT_EQ(relativeTouched(result), std::vector<std::string>{".cowork_trash/notes_2.txt"});
    EXPECT_EQ(read(".cowork_trash/notes_2.txt"), "mine");
    EXPECT_FALSE(exists("docs/notes.txt"));
}

// An item of a folder closed to others stays as closed in the trash: it goes, under its path, into
// a folder of its own whose folders are each as closed as the one they stand for; the trash itself
// is left no more open than the workspace. An item of folders as open as the trash lies flat.
TEST_F(TrashTest, AKeptItemIsAsClosedAsWhereItLay) {
    fs::permissions(temp.path(), fs::perms(0755));
    fs::permissions(ws, fs::perms(0755));
    file("shared.txt", "open");
    file("vault/token.txt", "TOKEN");
    file("team/plan.txt", "PLAN");
    file("open/note.txt", "note");
    fs::permissions(ws / "vault", fs::perms(0700));
    fs::permissions(ws / "team", fs::perms(0750));
    // Left open by an earlier version.
    folder(".cowork_trash");
    fs::permissions(ws / ".cowork_trash", fs::perms(0777));
    // And given a default ACL that names another user: neither the trash nor the folders made in it
    // keep any of it (where the file system keeps ACLs).
    const std::string acl("\x02\0\0\0"
                          "\x01\0\x07\0\xff\xff\xff\xff"
                          "\x02\0\x07\0\xfe\xff\0\0"
                          "\x04\0\x05\0\xff\xff\xff\xff"
                          "\x10\0\x07\0\xff\xff\xff\xff"
                          "\x20\0\x05\0\xff\xff\xff\xff",
                          44);
    const bool acls =
        ::setxattr((ws / ".cowork_trash").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;

    for (const std::string& item : {std::string("vault/token.txt"), std::string("team/plan.txt")}) {
        const ToolResult result = run("delete_file", {{"path", item}});
        ASSERT_EQ(result.touchedFiles.size(), 1U) << result.text;
        const std::string kept = relativeTouched(result).front();
        const std::string own = fs::path(kept).parent_path().parent_path().string();
        EXPECT_TRUE(own.starts_with(".cowork_trash/deleted_") && kept == own + "/" + item) << kept;
        EXPECT_EQ(result.text, "Moved " + (ws / item).string() + " to Vodiro trash at " + kept + ".");
        EXPECT_EQ(read(kept), item == "vault/token.txt" ? "TOKEN" : "PLAN");
        EXPECT_EQ(mode(own), 0755U) << own;
        EXPECT_EQ(mode(fs::path(kept).parent_path().string()), item == "vault/token.txt" ? 0700U : 0750U) << kept;
        for (const std::string& made : {std::string(".cowork_trash"), own, fs::path(kept).parent_path().string()}) {
            EXPECT_LT(::getxattr((ws / made).c_str(), "system.posix_acl_access", nullptr, 0), 0) << made;
            EXPECT_LT(::getxattr((ws / made).c_str(), "system.posix_acl_default", nullptr, 0), 0) << made;
        }
        if (::getuid() == 0) {
            // Another user reads what the workspace lets them (the control), and not the kept item.
            EXPECT_EQ(readErrorOfNobody(ws / "shared.txt"), 0);
            EXPECT_EQ(readErrorOfNobody(ws / kept), EACCES) << kept << (acls ? " (with a default ACL)" : "");
        }
    }
    EXPECT_EQ(mode(".cowork_trash"), 0755U);
    EXPECT_EQ(text("delete_file", {{"path", "open/note.txt"}}),
              "Moved " + (ws / "open/note.txt").string() + " to Vodiro trash at .cowork_trash/note.txt.");
}

TEST_F(TrashTest, FoldersMoveWholeAndRmIsTheSameTool) {
    file("reports/q1/a.md", "a");
    folder(".cowork_trash/reports");
    EXPECT_EQ(text("rm", {{"file", "reports"}}),
              "Moved " + (ws / "reports").string() + " to Vodiro trash at .cowork_trash/reports_1.");
    EXPECT_EQ(read(".cowork_trash/reports_1/q1/a.md"), "a");
    // .cowork is not protected: it goes into the trash like any folder.
    file(".cowork/backup/x/y.txt");
    EXPECT_EQ(text("remove", {{"path", ".cowork"}}),
              "Moved " + (ws / ".cowork").string() + " to Vodiro trash at .cowork_trash/.cowork.");
}

TEST_F(TrashTest, Refusals) {
    for (const std::string& root : std::vector<std::string>{".", ws.string(), "sub/.."}) {
        EXPECT_EQ(text("delete", {{"path", root}}), "Error: Refusing to delete workspace root.") << root;
    }
    EXPECT_FALSE(exists(".cowork_trash"));
    file(".cowork_trash/old.txt");
    EXPECT_EQ(text("delete_file", {{"path", ".cowork_trash"}}), "Error: Path is already in Vodiro trash.");
    EXPECT_EQ(text("delete_file", {{"path", ".cowork_trash/old.txt"}}), "Error: Path is already in Vodiro trash.");
    EXPECT_EQ(text("delete_file", {{"path", "./gone.txt"}}),
              "Error: Path does not exist at " + (ws / "gone.txt").string() + ".");
    EXPECT_EQ(text("delete_file"), "Error: Missing path.");
    EXPECT_THROW(run("delete_file", {{"path", "../x"}}), CoworkError);
}

TEST_F(TrashTest, TrashFolderIsCreatedEvenWhenTheDeletionFails) {
    EXPECT_TRUE(text("delete_file", {{"path", "nothing"}}).starts_with("Error: Path does not exist"));
    EXPECT_TRUE(fs::is_directory(ws / ".cowork_trash"));
}

TEST_F(TrashTest, SomethingElseAtTheTrashPathEndsTheRun) {
    file("a.txt");
    file(".cowork_trash", "not a folder");
    try {
        run("delete_file", {{"path", "a.txt"}});
        ADD_FAILURE() << "no error";
    } catch (const CoworkError& error) {
        EXPECT_EQ(error.kind(), CoworkError::Kind::invalidPath);
    }
    // A link in its place would lead the deleted items out of the workspace.
    fs::remove(ws / ".cowork_trash");
    fs::create_directories(temp.path() / "elsewhere");
    fs::create_directory_symlink(temp.path() / "elsewhere", ws / ".cowork_trash");
    EXPECT_THROW(run("delete_file", {{"path", "a.txt"}}), CoworkError);
    EXPECT_TRUE(exists("a.txt"));
}

}  // namespace
}  // namespace corvanta::cowork::testing
