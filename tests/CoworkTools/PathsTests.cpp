#include "Cowork/Tools/WorkspacePaths.h"

#include "WorkspaceFixture.h"

namespace corvanta::cowork::testing {
namespace {

using PathsTest = WorkspaceTest;

CoworkError::Kind refusal(const std::string& argument, const fs::path& workspace) {
    try {
        resolvePathArgument(argument, workspace);
    } catch (const CoworkError& error) {
        return error.kind();
    }
    ADD_FAILURE() << argument << " was accepted";
    return CoworkError::Kind::emptyTask;
}

TEST_F(PathsTest, SpellingsOfOnePathResolveAlike) {
    const fs::path expected = ws / "notes/a.md";
    for (const std::string argument : {"notes/a.md", "./notes/a.md", "\"notes/a.md\"", "`notes/a.md`", "notes\\/a.md",
                                       "notes//a.md/", "notes/x/../a.md"}) {
        EXPECT_EQ(resolvePathArgument(argument, ws), expected) << argument;
    }
    EXPECT_EQ(resolvePathArgument((ws / "notes/a.md").string(), ws), expected);
    EXPECT_EQ(resolvePathArgument("file://" + (ws / "notes/a.md").string(), ws), expected);
    EXPECT_EQ(resolvePathArgument("file://" + (ws / "my%20notes.md").string(), ws), ws / "my notes.md");
    EXPECT_EQ(resolvePathArgument(ws.string(), ws), ws);
    EXPECT_EQ(resolvePathArgument(".", ws), ws);
    EXPECT_EQ(resolvePathArgument("notes/../x", ws), ws / "x");
    EXPECT_EQ(resolvePathArgument("~/x", ws), ws / "~/x");
}

TEST_F(PathsTest, EmptyAndOutsidePathsAreRefused) {
    for (const std::string argument : {"", "   ", "\"\"", "``"}) {
        EXPECT_EQ(refusal(argument, ws), CoworkError::Kind::invalidPath) << argument;
    }
    for (const std::string argument : {"../x", "notes/../../x", "/", "/etc/passwd", "file:///etc/passwd"}) {
        EXPECT_EQ(refusal(argument, ws), CoworkError::Kind::pathOutsideWorkspace) << argument;
    }
    // A sibling whose name only begins with the workspace's name is outside.
    fs::create_directories(temp.path() / "wsx");
    EXPECT_EQ(refusal((temp.path() / "wsx/a").string(), ws), CoworkError::Kind::pathOutsideWorkspace);
    EXPECT_EQ(refusal("../wsx/a", ws), CoworkError::Kind::pathOutsideWorkspace);
    try {
        resolvePathArgument("../x", ws);
    } catch (const CoworkError& error) {
        EXPECT_STREQ(error.what(), "File path is outside the Vodiro workspace.");
    }
}

TEST_F(PathsTest, SymbolicLinksCannotLeadOutside) {
    const fs::path outside = temp.path() / "outside";
    fs::create_directories(outside);
    temp.write("outside/secret.txt", "secret");
    fs::create_directory_symlink(outside, ws / "escape");
    fs::create_symlink(outside / "secret.txt", ws / "secret-link");
    fs::create_symlink(outside / "not-yet", ws / "dangling");
    fs::create_symlink("../outside", ws / "relative-escape");
    fs::create_symlink("loop-b", ws / "loop-a");
    fs::create_symlink("loop-a", ws / "loop-b");
    for (const std::string argument :
         {"escape", "escape/secret.txt", "escape/new.txt", "secret-link", "dangling", "relative-escape/secret.txt",
          "loop-a/x"}) {
        EXPECT_EQ(refusal(argument, ws), CoworkError::Kind::pathOutsideWorkspace) << argument;
    }
    // Links that stay inside are fine, and so is a workspace reached through a link.
    folder("real");
    fs::create_directory_symlink(ws / "real", ws / "inside-link");
    EXPECT_EQ(resolvePathArgument("inside-link/a.md", ws), ws / "inside-link/a.md");
    fs::create_directory_symlink(ws, temp.path() / "ws-link");
    const fs::path linkedWorkspace = temp.path() / "ws-link";
    EXPECT_EQ(resolvePathArgument("a.md", linkedWorkspace), linkedWorkspace / "a.md");
    EXPECT_EQ(refusal("escape/secret.txt", linkedWorkspace), CoworkError::Kind::pathOutsideWorkspace);
}

TEST_F(PathsTest, ContainmentNeedsASlashBoundary) {
    EXPECT_TRUE(isInsideWorkspace("/a/b", "/a/b"));
    EXPECT_TRUE(isInsideWorkspace("/a/b/c", "/a/b/"));
    EXPECT_FALSE(isInsideWorkspace("/a/bc", "/a/b"));
    EXPECT_FALSE(isInsideWorkspace("/a", "/a/b"));
    EXPECT_TRUE(isInsideWorkspace("/anything", "/"));
}

TEST_F(PathsTest, RelativeDisplayPaths) {
    EXPECT_EQ(workspaceRelativePath(ws, ws), ".");
    EXPECT_EQ(workspaceRelativePath(ws / "notes/a.md", ws), "notes/a.md");
    EXPECT_EQ(workspaceRelativePath(ws / "notes/./a.md", ws / "."), "notes/a.md");
    EXPECT_EQ(workspaceRelativePath("/elsewhere/a.md", ws), "/elsewhere/a.md");
    EXPECT_EQ(workspaceRelativePath(ws.string() + "x/a.md", ws), ws.string() + "x/a.md");
    EXPECT_EQ(workspaceRelativePath("/a/b", "/"), "a/b");
}

TEST_F(PathsTest, ResolvedPathFollowsExistingLinksAndKeepsTheMissingRest) {
    folder("real/sub");
    fs::create_directory_symlink(ws / "real", ws / "link");
    const fs::path real = fs::canonical(ws);
    EXPECT_EQ(resolvedPath(ws / "link/sub/new/file.txt"), real / "real/sub/new/file.txt");
    EXPECT_EQ(resolvedPath(ws / "link/../real"), real / "real");
}

}  // namespace
}  // namespace corvanta::cowork::testing
