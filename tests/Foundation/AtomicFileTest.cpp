#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/AtomicFile.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t permissionsOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_mode & 07777;
}

TEST(AtomicFile, WritesReplacesAndLeavesNoTemporaryBehind) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    ASSERT_TRUE(writeFileAtomically(file, "first"));
    EXPECT_EQ(TempDir::read(file), "first");
    ASSERT_TRUE(writeFileAtomically(file, std::string("second\0with NUL", 15)));
    EXPECT_EQ(TempDir::read(file), std::string("second\0with NUL", 15));
    ASSERT_TRUE(writeFileAtomically(file, ""));
    EXPECT_EQ(TempDir::read(file), "");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST(AtomicFile, CreatesMissingParentFolders) {
    TempDir dir;
    const fs::path file = dir / "a/b/c/history.json";
    ASSERT_TRUE(writeFileAtomically(file, "[]"));
    EXPECT_EQ(TempDir::read(file), "[]");
}

TEST(AtomicFile, AppliesTheModeExactly) {
    TempDir dir;
    const mode_t previousMask = ::umask(0077);
    const auto secret = writeFileAtomically(dir / "secret", "token", 0600);
    const auto shared = writeFileAtomically(dir / "shared", "data");
    ::umask(previousMask);
    ASSERT_TRUE(secret);
    ASSERT_TRUE(shared);
    EXPECT_EQ(permissionsOf(dir / "secret"), 0600u);
    EXPECT_EQ(permissionsOf(dir / "shared"), 0644u);

    // Rewriting with a tighter mode tightens an existing file too.
    ASSERT_TRUE(writeFileAtomically(dir / "shared", "now secret", 0600));
    EXPECT_EQ(permissionsOf(dir / "shared"), 0600u);
}

// Each case makes the write fail in a way that also fails for root; what was there must survive and
// no temporary file may remain.
TEST(AtomicFile, AFailedWriteKeepsWhatWasThere) {
    struct Case {
        const char* name;
        const char* target;  // relative to the folder
    };
    const std::vector<Case> cases = {
        {"target is a folder", "existing"},
        {"parent is a file", "keep.txt/child.json"},
        {"not a file path", "existing/"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("existing/inside.txt", "inside");
        dir.write("keep.txt", "precious");
        const auto result = writeFileAtomically(dir / c.target, "new contents");
        ASSERT_FALSE(result) << c.name;
        EXPECT_NE(result.error().errorNumber, 0) << c.name;
        EXPECT_NE(result.error().message.find(dir.path().string()), std::string::npos) << result.error().message;
        EXPECT_EQ(TempDir::read(dir / "keep.txt"), "precious") << c.name;
        EXPECT_EQ(TempDir::read(dir / "existing/inside.txt"), "inside") << c.name;
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"existing", "keep.txt"})) << c.name;
        EXPECT_EQ(namesIn(dir / "existing"), std::vector<std::string>{"inside.txt"}) << c.name;
    }
}

// A kill between making the temporary file and renaming it leaves ".<name>.tmp-XXXXXX" behind;
// the store removes those of its own file when it loads, and nothing else.
TEST(RemoveStaleTemporaryFiles, RemovesOnlyTheFileOwnLeftoverTemporaries) {
    TempDir dir;
    const fs::path file = dir.write("history.json", "[]");
    for (const char* name : {".history.json.tmp-Ab12Cd", ".history.json.tmp-000000"}) dir.write(name, "[{\"id\"");
    // Kept: another file's temporary, other lengths and letters, names without the dot, user files.
    const std::vector<std::string> kept{".notes.json.tmp-Ab12Cd", ".history.json.tmp-Ab12C", ".history.json.tmp-Ab12Cde",
                                        ".history.json.tmp-Ab-2Cd", "history.json.tmp-Ab12Cd", "history.json.bak",
                                        "history.json"};
    for (const std::string& name : kept) {
        if (name != "history.json") dir.write(name, "keep");
    }
    fs::create_directory(dir / ".history.json.tmp-Folder");
    const fs::path target = dir.write("elsewhere.txt", "target");
    fs::create_symlink(target, dir / ".history.json.tmp-Link01");

    removeStaleTemporaryFiles(file);

    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {".history.json.tmp-Folder", ".history.json.tmp-Link01", "elsewhere.txt"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
    EXPECT_EQ(TempDir::read(file), "[]");
    EXPECT_EQ(TempDir::read(target), "target");
    removeStaleTemporaryFiles(dir / "missing" / "history.json");  // no folder: nothing to do
}

TEST(ReadFile, ReadsWholeFilesAndNamesTheReasonForFailure) {
    TempDir dir;
    std::string large(300'000, 'x');
    large[123'456] = '\0';
    const auto file = dir.write("large.bin", large);
    const auto read = readFile(file);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, large);

    const auto missing = readFile(dir / "missing.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().errorNumber, ENOENT);
    EXPECT_NE(missing.error().message.find("missing.json"), std::string::npos);

    const auto folder = readFile(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().errorNumber, EISDIR);
}

TEST(MoveAsideCorrupt, KeepsTheFileUnderAFreshNameEachTime) {
    TempDir dir;
    const fs::path file = dir / "history.json";
    dir.write("history.json", "{broken");
    const auto first = moveAsideCorrupt(file);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(first->parent_path(), dir.path());
    EXPECT_EQ(first->filename().string().rfind("history.json.corrupt-", 0), 0u) << *first;
    EXPECT_EQ(TempDir::read(*first), "{broken");

    // A second broken file in the same second must not replace the first one kept aside.
    dir.write("history.json", "{broken again");
    const auto second = moveAsideCorrupt(file);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_NE(*second, *first);
    EXPECT_EQ(TempDir::read(*first), "{broken");
    EXPECT_EQ(TempDir::read(*second), "{broken again");

    // The store can now save without touching either copy.
    ASSERT_TRUE(writeFileAtomically(file, "[]"));
    EXPECT_EQ(namesIn(dir.path()).size(), 3u);

    const auto missing = moveAsideCorrupt(dir / "absent.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().errorNumber, ENOENT);
}

}  // namespace
}  // namespace corvanta
