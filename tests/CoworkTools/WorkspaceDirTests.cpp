#include "Cowork/Tools/WorkspaceDir.h"

#include "WorkspaceFixture.h"
#include "support/SyncCallRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace corvanta::cowork::testing {
namespace {

// Every case runs with openat2 and with the component walk used where the kernel lacks it.
class WorkspaceDirTest : public WorkspaceTest, public ::testing::WithParamInterface<bool> {
protected:
    fs::path outside = temp.path() / "outside";

    void SetUp() override {
        WorkspaceTest::SetUp();
        forceComponentWalkForTesting(GetParam());
        fs::create_directories(outside / "inner");
        temp.write("outside/secret.txt", "secret");
        temp.write("outside/inner/deep.txt", "deep");
    }
    void TearDown() override { forceComponentWalkForTesting(false); }

    int errorOf(const std::function<void()>& step) const {
        try {
            step();
        } catch (const fs::filesystem_error& failure) {
            return failure.code().value();
        }
        return 0;
    }
};

TEST_P(WorkspaceDirTest, OpensNothingThroughALinkOrOutside) {
    folder("real/sub");
    file("real/sub/a.txt", "inside");
    fs::create_directory_symlink(outside, ws / "out-dir");
    fs::create_symlink(outside / "secret.txt", ws / "out-file");
    fs::create_directory_symlink(ws / "real", ws / "in-dir");
    fs::create_symlink("real/sub/a.txt", ws / "in-file");
    const FileDescriptor root(::open(ws.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root);
    const struct {
        const char* relative;
        int error;  // 0: opens
    } cases[] = {
        {"real/sub/a.txt", 0}, {"real/./sub/a.txt", 0}, {"", 0},           {"out-dir/secret.txt", ELOOP},
        {"out-file", ELOOP},   {"in-dir/sub/a.txt", ELOOP}, {"in-file", ELOOP}, {"../outside/secret.txt", EXDEV},
        {"real/../../outside/secret.txt", EXDEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const FileDescriptor opened(openBeneath(root.get(), c.relative, O_RDONLY));
        if (c.error == 0) {
            EXPECT_TRUE(opened);
        } else {
            EXPECT_FALSE(opened);
            EXPECT_EQ(errno, c.error);
        }
    }
    // An absolute path never reaches the file it names.
    const FileDescriptor absolute(openBeneath(root.get(), (outside / "secret.txt").string(), O_RDONLY));
    EXPECT_FALSE(absolute);
    // Creating through a dangling link is refused as well.
    fs::create_symlink(outside / "planted.txt", ws / "dangling");
    EXPECT_FALSE(FileDescriptor(openBeneath(root.get(), "dangling", O_WRONLY | O_CREAT, 0644)));
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));
}

// Renames elsewhere on the system can make the kernel unsure whether a ".." stayed beneath; an
// escape must still be refused as outside and a path inside must still open.
TEST_P(WorkspaceDirTest, ResolvesTheSameWhileFilesAreRenamedElsewhere) {
    folder("real/sub");
    file("real/sub/a.txt", "inside");
    file("churn-a", "x");
    const FileDescriptor root(::open(ws.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root);
    std::atomic<bool> stop {false};
    std::thread churn([&] {
        const std::string a = (ws / "churn-a").string();
        const std::string b = (ws / "churn-b").string();
        while (!stop.load()) {
            ::rename(a.c_str(), b.c_str());
            ::rename(b.c_str(), a.c_str());
        }
    });
    int wrong = 0;
    for (int round = 0; round < 3000; ++round) {
        errno = 0;
        const FileDescriptor escaped(openBeneath(root.get(), "real/../../outside/secret.txt", O_RDONLY));
        if (escaped || errno != EXDEV) ++wrong;
        if (!FileDescriptor(openBeneath(root.get(), "real/sub/a.txt", O_RDONLY))) ++wrong;
    }
    stop = true;
    churn.join();
    EXPECT_EQ(wrong, 0);
}

TEST_P(WorkspaceDirTest, LinksInsideAreResolvedOnlyWhereAllowed) {
    folder("real/sub");
    file("real/sub/a.txt", "inside");
    fs::create_directory_symlink(ws / "real", ws / "in-dir");
    fs::create_directory_symlink(outside, ws / "out-dir");
    const WorkspaceDir dir(ws);
    EXPECT_EQ(dir.relativePath(ws / "in-dir/sub/a.txt"), "real/sub/a.txt");
    EXPECT_EQ(dir.read(ws / "in-dir/sub/a.txt"), "inside");
    EXPECT_EQ(dir.relativePath(ws / "in-dir/sub/a.txt", WorkspaceDir::Links::refuse), "in-dir/sub/a.txt");
    EXPECT_EQ(errorOf([&] { dir.read(ws / "in-dir/sub/a.txt", 100, WorkspaceDir::Links::refuse); }), ELOOP);
    EXPECT_EQ(dir.relativePath(ws / "out-dir/secret.txt"), std::nullopt);
    EXPECT_EQ(errorOf([&] { dir.read(ws / "out-dir/secret.txt"); }), EXDEV);
    EXPECT_EQ(dir.relativePath(ws / std::string("a\0b", 3)), std::nullopt);
    EXPECT_FALSE(dir.isFolder(ws / "out-dir"));
    EXPECT_TRUE(dir.isFolder(ws / "in-dir"));
    EXPECT_FALSE(dir.isFolder(ws / "in-dir", WorkspaceDir::Links::refuse));
}

TEST_P(WorkspaceDirTest, WritesReplaceOnlyRegularFilesAndNeverFollowALink) {
    const WorkspaceDir dir(ws);
    dir.write(ws / "new/deep/a.txt", "one");
    EXPECT_EQ(read("new/deep/a.txt"), "one");
    dir.write(ws / "new/deep/a.txt", "two");
    EXPECT_EQ(read("new/deep/a.txt"), "two");
    EXPECT_EQ(fs::status(ws / "new/deep/a.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    fs::create_symlink(outside / "secret.txt", ws / "victim.txt");
    EXPECT_EQ(errorOf([&] { dir.write(ws / "victim.txt", "overwritten"); }), EEXIST);
    EXPECT_EQ(errorOf([&] { dir.append(ws / "victim.txt", "appended"); }), EXDEV);
    folder("a-folder");
    EXPECT_EQ(errorOf([&] { dir.write(ws / "a-folder", "x"); }), EISDIR);
    fs::create_directory_symlink(outside, ws / "out-dir");
    EXPECT_EQ(errorOf([&] { dir.write(ws / "out-dir/new.txt", "x"); }), EXDEV);
    EXPECT_EQ(errorOf([&] { dir.makeFolders(ws / "out-dir/made"); }), EXDEV);
    EXPECT_EQ(errorOf([&] { dir.makeFolders(ws / "out-dir/made", WorkspaceDir::Links::refuse); }), ENOTDIR);
    EXPECT_EQ(corvanta::testing::TempDir::read(outside / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    EXPECT_FALSE(fs::exists(outside / "made"));
    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ws / "new/deep")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
}

TEST_P(WorkspaceDirTest, WritesFlushTheFileBeforeTheRenameAndTheFolderAfterIt) {
    const WorkspaceDir dir(ws);
    corvanta::testing::SyncCallRecorder recorder;
    dir.write(ws / "report/summary.md", "one");
    dir.write(ws / "report/summary.md", "two");
    EXPECT_TRUE(recorder.flushedAroundRename(ws / "report/summary.md"));
}

TEST_P(WorkspaceDirTest, MovesAndCopiesNeverReplaceAndCopyLinksAsLinks) {
    const WorkspaceDir dir(ws);
    file("tree/a.txt", "a");
    file("tree/sub/b.txt", "b");
    fs::create_symlink(outside / "secret.txt", ws / "tree/link");
    file("taken.txt", "mine");
    dir.copy(ws / "tree", ws / "copy");
    EXPECT_EQ(read("copy/sub/b.txt"), "b");
    EXPECT_TRUE(fs::is_symlink(ws / "copy/link"));
    EXPECT_EQ(errorOf([&] { dir.copy(ws / "tree/a.txt", ws / "taken.txt"); }), EEXIST);
    EXPECT_EQ(errorOf([&] { dir.move(ws / "tree/a.txt", ws / "taken.txt"); }), EEXIST);
    EXPECT_EQ(errorOf([&] { dir.copy(ws / "tree", ws / "tree/sub/again"); }), EINVAL);
    EXPECT_EQ(read("taken.txt"), "mine");
    dir.move(ws / "tree/a.txt", ws / "moved.txt");
    EXPECT_EQ(read("moved.txt"), "a");
    EXPECT_FALSE(exists("tree/a.txt"));
    EXPECT_EQ(dir.uniqueDestination(ws / "taken.txt"), ws / "taken_1.txt");
}

TEST_P(WorkspaceDirTest, WalksInNameOrderWithinTheDepthBoundWithoutEnteringLinks) {
    fs::path deep = ws;
    for (int level = 0; level < kMaxWalkDepth + 5; ++level) deep /= "d";
    fs::create_directories(deep);
    file("b.txt");
    file(".hidden/x.txt");
    fs::create_directory_symlink(outside, ws / "a-link");
    const WorkspaceDir dir(ws);
    std::vector<std::string> top;
    std::size_t count = 0;
    dir.walk(ws, true, [&](const WalkEntry& entry) {
        ++count;
        if (entry.path.parent_path() == ws) top.push_back(entry.path.filename().string() + (entry.isSymlink ? "@" : ""));
        EXPECT_EQ(entry.path.string().find("outside"), std::string::npos);
        return true;
    });
    EXPECT_EQ(top, (std::vector<std::string>{"a-link@", "b.txt", "d"}));
    EXPECT_EQ(count, 2u + static_cast<std::size_t>(kMaxWalkDepth) + 1);
}

TEST_P(WorkspaceDirTest, ScratchFoldersArePrivateAndRemoved) {
    const WorkspaceDir dir(ws);
    fs::path made;
    {
        const WorkspaceDir::ScratchFolder scratch(dir, ws);
        made = scratch.path();
        EXPECT_EQ(made.parent_path(), ws);
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
        temp.write(fs::relative(made / "out.md", temp.path()).string(), "converted");
        fs::create_directory_symlink(outside, made / "link");
        dir.moveInto(scratch.descriptor(), "out.md", ws / "final/out.md", true);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
    EXPECT_EQ(read("final/out.md"), "converted");
    EXPECT_TRUE(fs::exists(outside / "inner/deep.txt"));
}

// Folders that keep items are as closed as the workspace folders they stand for: made so, closed
// again where an earlier keep left them more open, never opened further, and closed to group and
// others where they stand for nothing.
TEST_P(WorkspaceDirTest, KeepingFoldersAreAsClosedAsTheirOriginals) {
    fs::permissions(ws, fs::perms(0751));
    folder("a/b");
    fs::permissions(ws / "a", fs::perms(0750));
    fs::permissions(ws / "a/b", fs::perms(0705));
    folder("keep");
    fs::permissions(ws / "keep", fs::perms(0700));
    const WorkspaceDir root(ws);
    const FileDescriptor keep = root.open(ws / "keep", O_PATH | O_DIRECTORY);
    const auto make = [&](int into, const std::string& relative, Mirror mirror) {
        const FileDescriptor made(makeKeepingFoldersBeneath(into, relative, root.descriptor(), mirror));
        return made ? 0 : errno;
    };
    ASSERT_EQ(make(keep.get(), "a/b/c", Mirror::path), 0);
    EXPECT_EQ(mode("keep/a"), 0750U);
    EXPECT_EQ(mode("keep/a/b"), 0705U);
    EXPECT_EQ(mode("keep/a/b/c"), 0700U);
    // Left more open, closed again; left more closed, kept so.
    fs::permissions(ws / "keep/a", fs::perms(0777));
    fs::permissions(ws / "keep/a/b", fs::perms(0700));
    ASSERT_EQ(make(keep.get(), "a/b", Mirror::path), 0);
    EXPECT_EQ(mode("keep/a"), 0750U);
    EXPECT_EQ(mode("keep/a/b"), 0700U);
    // The agent's own folders stand for the workspace's top.
    ASSERT_EQ(make(root.descriptor(), ".agent/inner", Mirror::top), 0);
    EXPECT_EQ(mode(".agent"), 0751U);
    EXPECT_EQ(mode(".agent/inner"), 0751U);
    // Something other than a folder on the way.
    file("keep/a/file");
    EXPECT_EQ(make(keep.get(), "a/file/d", Mirror::path), ENOTDIR);
}

INSTANTIATE_TEST_SUITE_P(Resolution, WorkspaceDirTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ComponentWalk") : std::string("Openat2");
                         });

}  // namespace
}  // namespace corvanta::cowork::testing
