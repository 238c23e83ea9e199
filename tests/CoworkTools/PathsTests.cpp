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

// Every name shows on one line, as itself, and no two names show alike.
TEST(ShownNameTest, ControlsShowEscaped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain name.txt", "plain name.txt"},
        {"résumé 日本/∕.md", "résumé 日本/∕.md"},
        {"a\nCopied to .cowork_trash: x", "a\\nCopied to .cowork_trash: x"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
        {"del\x7f", "del\\x7f"},
        // A backslash is doubled, so a name that spells an escape differs from the one it spells.
        {"back\\slash", "back\\\\slash"},
        {"a\\nb", "a\\\\nb"},
        {"nel\xc2\x85" "c1\xc2\x9f", "nel\\u0085c1\\u009f"},
        {"evil\xe2\x80\xaetxt.exe", "evil\\u202etxt.exe"},
        {"\xe2\x80\xaa\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa9", "\\u202a\\u202d\\u2066\\u2069"},
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
        {"line\xe2\x80\xa8para\xe2\x80\xa9", "line\\u2028para\\u2029"},
        // Bytes that are no UTF-8 show one by one.
        {"bad\xff\xfe", "bad\\xff\\xfe"},
        {"cut\xe2\x80", "cut\\xe2\\x80"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(shownName(name), shown) << shown;
    EXPECT_EQ(shownPath(fs::path("/w/a\nb/c")), "/w/a\\nb/c");
    EXPECT_EQ(shownRelativePath("/w/x\ty", "/w"), "x\\ty");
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
