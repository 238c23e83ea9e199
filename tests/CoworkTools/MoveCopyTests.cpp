#include "Cowork/Tools/MoveCopyTools.h"

#include "WorkspaceFixture.h"

namespace corvanta::cowork::testing {
namespace {

using MoveCopyTest = WorkspaceTest;

TEST_F(MoveCopyTest, SingleMoveIntoANewFolderOrToANewName) {
    file("a.txt", "A");
    const ToolResult intoFolder = run("move_file", {{"from", "a.txt"}, {"to", "archive/"}});
    EXPECT_EQ(intoFolder.text, "Moved " + (ws / "a.txt").string() + " to " + (ws / "archive/a.txt").string() + ".");
    EXPECT_EQ(relativeTouched(intoFolder), std::vector<std::string>{"archive/a.txt"});
    EXPECT_EQ(read("archive/a.txt"), "A");

    file("b.txt", "B");
    EXPECT_EQ(text("mv", {{"source", "b.txt"}, {"destination", "renamed"}}),
              "Moved " + (ws / "b.txt").string() + " to " + (ws / "renamed").string() + ".");
    EXPECT_EQ(read("renamed"), "B");
    EXPECT_EQ(text("rename", {{"path", "renamed"}, {"dest", "archive"}}),
              "Moved " + (ws / "renamed").string() + " to " + (ws / "archive/renamed").string() + ".");
}

TEST_F(MoveCopyTest, SingleMoveAndCopyNeverReplaceAnExistingTarget) {
    file("src.txt", "new");
    file("dst.txt", "old");
    for (const char* action : {"move_file", "copy_file"}) {
        const ToolResult result = run(action, {{"from", "src.txt"}, {"to", "dst.txt"}});
        EXPECT_TRUE(result.text.starts_with("Error: File exists")) << result.text;
        EXPECT_TRUE(result.touchedFiles.empty());
    }
    EXPECT_EQ(read("src.txt"), "new");
    EXPECT_EQ(read("dst.txt"), "old");
    // The same for folders: a copy onto an existing folder's own name inside it is refused too.
    file("d1/x.txt", "1");
    file("d2/d1/x.txt", "2");
    EXPECT_TRUE(text("cp", {{"from", "d1"}, {"to", "d2"}}).starts_with("Error: File exists"));
    EXPECT_EQ(read("d2/d1/x.txt"), "2");
}

TEST_F(MoveCopyTest, CopiesFilesAndFoldersAndRefusesAFolderIntoItself) {
    file("d/a.txt", "a");
    file("d/sub/b.txt", "b");
    const ToolResult copied = run("copy", {{"from", "d"}, {"to", "e"}});
    EXPECT_EQ(copied.text, "Copied " + (ws / "d").string() + " to " + (ws / "e").string() + ".");
    EXPECT_EQ(read("e/sub/b.txt"), "b");
    EXPECT_EQ(read("d/a.txt"), "a");
    EXPECT_TRUE(text("copy_file", {{"from", "d"}, {"to", "d/inner/"}}).starts_with("Error: "));
    EXPECT_FALSE(exists("d/inner/d/inner"));
    EXPECT_EQ(text("copy_file", {{"to", "x"}}), "Error: Missing from path.");
    EXPECT_EQ(text("copy_file", {{"from", "x"}}), "Error: Missing to path.");
}

TEST_F(MoveCopyTest, RecursiveCopyByExtensionFlattensAndNumbersClashes) {
    file("photo.png", "top");
    file("album/photo.png", "album");
    file("album/deep/other.PNG", "deep");
    file("album/notes.txt");
    file("png/existing.png", "kept");
    file(".hidden/secret.png");
    const ToolResult result =
        run("copy_files", {{"from", "."}, {"to", "png"}, {"extensions", {"png"}}, {"recursive", true}});
    EXPECT_EQ(relativeTouched(result), (std::vector<std::string>{"png/other.PNG", "png/photo.png", "png/photo_1.png"}));
    EXPECT_EQ(result.text, "Copied 3 file(s) to " + (ws / "png").string() +
                               ".\nFiles:\npng/other.PNG\npng/photo.png\npng/photo_1.png");
    EXPECT_EQ(read("png/photo.png"), "album");
    EXPECT_EQ(read("png/photo_1.png"), "top");
    EXPECT_EQ(read("png/existing.png"), "kept");
    EXPECT_FALSE(exists("png/secret.png"));
}

TEST_F(MoveCopyTest, PatternMatchesWholeNamesIgnoringCase) {
    file("notes.md");
    file("notes.md.bak");
    file("sub/deep.md");
    EXPECT_EQ(text("move_files", {{"to", "docs"}, {"pattern", "*.MD"}}),
              "Moved 1 file(s) to " + (ws / "docs").string() + ".\nFiles:\ndocs/notes.md");
    EXPECT_TRUE(exists("notes.md.bak"));
    EXPECT_TRUE(exists("sub/deep.md"));
}

TEST_F(MoveCopyTest, BatchRefusals) {
    file("a.txt");
    EXPECT_EQ(text("move_files", {{"to", "x"}, {"extensions", json::array()}, {"pattern", "  "}}),
              "Error: Provide extensions or pattern for move_files.");
    EXPECT_EQ(text("copy_batch", {{"to", "x"}}), "Error: Provide extensions or pattern for copy_files.");
    EXPECT_EQ(text("move_files", {{"ext", "txt"}}), "Error: Missing destination path.");
    EXPECT_EQ(text("move_files", {{"from", "nope"}, {"to", "x"}, {"ext", "txt"}}),
              "Error: Path does not exist at " + (ws / "nope").string() + ".");
    EXPECT_EQ(text("move_files", {{"to", "a.txt"}, {"ext", "txt"}}), "Error: Destination is not a directory.");
    EXPECT_EQ(text("move_files", {{"to", "."}, {"ext", "txt"}}), "Error: Source and destination are the same.");
    EXPECT_EQ(text("move_files", {{"to", "out"}, {"ext", "pdf"}}), "No matching files found.");
}

TEST_F(MoveCopyTest, ImagesListTenAndCountTheRest) {
    for (int i = 0; i < 12; ++i) file("in/img" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
    for (int i = 0; i < 3; ++i) file("in/t" + std::to_string(i) + ".txt");
    const ToolResult result = run("move_photos", {{"from", "in"}, {"to", "out"}});
    EXPECT_EQ(result.touchedFiles.size(), 12u);
    EXPECT_TRUE(result.text.starts_with("Moved 12 file(s) to " + (ws / "out").string() + ".\nFiles:\nout/img00.jpg\n"));
    EXPECT_TRUE(result.text.ends_with("out/img09.jpg\n... (2 more)"));
    EXPECT_TRUE(exists("in/t0.txt"));
}

TEST_F(MoveCopyTest, SingleFileAlreadyInTheDestinationIsSkipped) {
    file("docs/a.md");
    EXPECT_EQ(text("move_files", {{"from", "docs/a.md"}, {"to", "docs"}, {"ext", "md"}}),
              "Moved 0 file(s) to " + (ws / "docs").string() + ".\nSkipped 1 file(s) already in destination.");
}

TEST_F(MoveCopyTest, DestinationInsideTheSourceIsNotCollectedAgain) {
    file("a.png");
    file("sorted/b.png");
    const auto files = collectMatchingFiles(ws, ws / "sorted", true, {"png"}, std::nullopt);
    EXPECT_EQ(files, std::vector<fs::path>{ws / "a.png"});
}

TEST_F(MoveCopyTest, BatchErrorsAreListedAndTheBatchGoesOn) {
    file("src/a.txt", "a");
    file("src/b.txt", "b");
    file("dst/keep.txt");
    // A folder in the way with every numbered name taken cannot be resolved.
    folder("dst/a.txt");
    for (int n = 1; n <= 1000; ++n) folder("dst/a_" + std::to_string(n) + ".txt");
    const ToolResult result = run("copy_files", {{"from", "src"}, {"to", "dst"}, {"ext", "txt"}});
    EXPECT_EQ(result.text, "Copied 1 file(s) to " + (ws / "dst").string() + ".\nErrors (1):\nError: Could not resolve unique name for " +
                               (ws / "src/a.txt").string() + ".\nFiles:\ndst/b.txt");
}

}  // namespace
}  // namespace corvanta::cowork::testing
