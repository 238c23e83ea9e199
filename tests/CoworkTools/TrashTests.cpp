#include "Cowork/Tools/Trash.h"

#include "WorkspaceFixture.h"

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
