#include "Cowork/Routines.h"

#include "FileReadingTools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;
using corvanta::testing::TempDir;

TEST(RoutineReferenceTest, FindsTheFirstReferenceAsWritten) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"use routine/weekly_report.txt please", "routine/weekly_report.txt"},
        {"routine/a.txt first, then routine/b.txt", "routine/a.txt"},
        {"see routine\\/a.txt", "routine\\/a.txt"},
        {"routine\\team-notes.v2.txt", "routine\\team-notes.v2.txt"},
        {"routine/sub/dir/x.txt", "routine/sub/dir/x.txt"},
        {"Routine/a.txt", std::nullopt},
        {"routine/a.md", std::nullopt},
        {"routine/周报.txt", std::nullopt},
        {"no routine here", std::nullopt},
        {"", std::nullopt},
        {"routine/a.txt.txt", "routine/a.txt.txt"},  // to the last ".txt" of the run
        {"routine/.txt", std::nullopt},               // a name before ".txt" is needed
        {"routine/.txt.txt", "routine/.txt.txt"},
        {"routine/x/routine\\a.txt", "routine\\a.txt"},  // a "routine\\" right after a run
        {"routine/x/routine/a.md routine/b.txt", "routine/b.txt"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(firstRoutineReference(text), expected) << text;
}

// Long runs of path characters without a reference, each "routine/" of which once started a search
// that read to the end of the run.
TEST(RoutineReferenceTest, LongRunsOfPathCharactersAreReadOnce) {
    std::string repeated;
    for (int index = 0; index < 50'000; ++index) repeated += "routine/";
    EXPECT_EQ(firstRoutineReference(repeated + " routine\\a.txt"), "routine\\a.txt");
    EXPECT_EQ(firstRoutineReference(repeated + "a.txt"), repeated + "a.txt");
    EXPECT_EQ(firstRoutineReference(repeated), std::nullopt);
}

// A workspace, a COWORK_ROUTINE_DIR folder, an application-support folder (for CoworkRoutines) and
// a folder outside all of them, each inside one temporary folder.
class RoutineFixture : public ::testing::Test {
protected:
    fs::path workspace() const { return temp_ / "workspace"; }
    fs::path sourceFolder() const { return temp_ / "source"; }
    fs::path supportFolder() const { return temp_ / "support"; }
    fs::path cacheFolder() const { return supportFolder() / "CoworkRoutines"; }
    fs::path outsideFolder() const { return temp_ / "outside"; }

    void SetUp() override {
        fs::create_directories(workspace());
        fs::create_directories(supportFolder());
    }

    RoutineSources sourcesWithEnvironment() const {
        return RoutineSources{sourceFolder().string(), {}, supportFolder()};
    }
    RoutineSources sourcesWithCacheOnly() const { return RoutineSources{std::nullopt, {}, supportFolder()}; }

    // Whether a regular file of the workspace itself (links not followed) holds the text.
    bool workspaceHoldsCopyOf(const std::string& text) const {
        for (const auto& entry : fs::recursive_directory_iterator(workspace())) {
            if (entry.is_regular_file() && !entry.is_symlink() && TempDir::read(entry.path()) == text) return true;
        }
        return false;
    }

    RoutineInclusion include(std::string_view task, const RoutineSources& sources, bool isEnglish = true) const {
        return includeRoutine(task, workspace(), sources, tools_, isEnglish);
    }

    TempDir temp_;
    testing::FileReadingTools tools_;
};

TEST_F(RoutineFixture, TaskWithoutReferenceAddsNothing) {
    const RoutineInclusion inclusion = include("summarise the notes", sourcesWithEnvironment());
    EXPECT_EQ(inclusion.reference, std::nullopt);
    EXPECT_EQ(inclusion.promptAddition, "");
    EXPECT_EQ(inclusion.snippet, std::nullopt);
    EXPECT_FALSE(fs::exists(workspace() / "routine"));
}

TEST_F(RoutineFixture, SeedsTheWholeFolderFromTheEnvironmentFolder) {
    temp_.write("source/a.txt", "  Step one.\nStep two.\n\n");
    temp_.write("source/sub/b.txt", "nested");
    temp_.write("source/.hidden", "kept too");

    const RoutineInclusion inclusion = include("please use routine/a.txt today", sourcesWithEnvironment());

    EXPECT_EQ(inclusion.reference, "routine/a.txt");
    EXPECT_EQ(inclusion.promptAddition, "\n\n[Routine]\nStep one.\nStep two.");
    EXPECT_EQ(inclusion.snippet, "Step one.\nStep two.");
    EXPECT_EQ(TempDir::read(workspace() / "routine/sub/b.txt"), "nested");
    EXPECT_TRUE(fs::exists(workspace() / "routine/.hidden"));
}

TEST_F(RoutineFixture, EscapedSlashReferenceIsCleanedBeforeUse) {
    temp_.write("workspace/routine/a.txt", "escaped works");
    const RoutineInclusion inclusion = include("use routine\\/a.txt", sourcesWithEnvironment());
    EXPECT_EQ(inclusion.promptAddition, "\n\n[Routine]\nescaped works");
}

TEST_F(RoutineFixture, WorkspaceFileWinsOverEverySource) {
    temp_.write("workspace/routine/a.txt", "workspace version");
    temp_.write("source/a.txt", "source version");
    temp_.write("support/CoworkRoutines/routine/a.txt", "cache version");

    EXPECT_EQ(include("routine/a.txt", sourcesWithEnvironment()).promptAddition, "\n\n[Routine]\nworkspace version");
    EXPECT_EQ(TempDir::read(workspace() / "routine/a.txt"), "workspace version");
}

TEST_F(RoutineFixture, EmptyRoutineFolderIsNotSeededButTheCacheFileIsCopied) {
    fs::create_directories(workspace() / "routine");
    temp_.write("source/a.txt", "source version");
    temp_.write("source/other.txt", "never copied");
    temp_.write("support/CoworkRoutines/routine/a.txt", "cache version");

    EXPECT_EQ(include("routine/a.txt", sourcesWithEnvironment()).promptAddition, "\n\n[Routine]\ncache version");
    EXPECT_FALSE(fs::exists(workspace() / "routine/other.txt"));
}

TEST_F(RoutineFixture, MissingRoutineAddsTheNotFoundNoteInTheRunLanguage) {
    fs::create_directories(workspace() / "routine");
    const RoutineInclusion english = include("routine/a.txt", sourcesWithEnvironment());
    EXPECT_EQ(english.promptAddition,
              "\n\n[System] Routine file referenced but not found in workspace and no bundled routines available: "
              "routine/a.txt.");
    EXPECT_EQ(english.snippet, std::nullopt);
    EXPECT_EQ(include("routine/a.txt", sourcesWithEnvironment(), false).promptAddition,
              "\n\n[System] 引用的 Routine 文件在工作区未找到，且未能从内置模板获取：routine/a.txt。");
}

TEST_F(RoutineFixture, CacheOnlySeedsTheFolderThenCopiesTheReferencedFile) {
    temp_.write("support/CoworkRoutines/routine/a.txt", "from the cache");

    EXPECT_EQ(include("routine/a.txt", sourcesWithCacheOnly()).promptAddition, "\n\n[Routine]\nfrom the cache");
    // The cache mirrors the workspace, so seeding puts its `routine` folder inside the workspace's.
    EXPECT_TRUE(fs::exists(workspace() / "routine/routine/a.txt"));
    EXPECT_EQ(TempDir::read(workspace() / "routine/a.txt"), "from the cache");
}

TEST_F(RoutineFixture, BlankOrUnreadableRoutineAddsTheUnreadableNote) {
    temp_.write("workspace/routine/blank.txt", " \n\t\n");
    fs::create_directories(workspace() / "routine/folder.txt");
    for (const std::string reference : {"routine/blank.txt", "routine/folder.txt"}) {
        const RoutineInclusion inclusion = include("use " + reference, sourcesWithEnvironment());
        EXPECT_EQ(inclusion.promptAddition,
                  "\n\n[System] Routine file referenced but empty or unreadable: " + reference + ".");
        EXPECT_EQ(inclusion.snippet, std::nullopt);
    }
    EXPECT_EQ(include("routine/blank.txt", sourcesWithEnvironment(), false).promptAddition,
              "\n\n[System] 检测到 Routine 文件但无法读取或为空：routine/blank.txt。");
}

TEST_F(RoutineFixture, LongRoutineStandsWholeInThePromptAndCutInTheSnippet) {
    std::string routine;
    for (int i = 0; i < 5000; ++i) routine += i % 2 ? "周" : "x";
    temp_.write("workspace/routine/long.txt", routine);

    const RoutineInclusion inclusion = include("routine/long.txt", sourcesWithEnvironment());
    EXPECT_EQ(inclusion.promptAddition, "\n\n[Routine]\n" + routine);
    std::string expected;
    for (int i = 0; i < 2000; ++i) expected += i % 2 ? "周" : "x";
    EXPECT_EQ(inclusion.snippet, expected + "... (truncated)");
}

// Each case would hand the model a file from outside the workspace, or copy one into it, if the
// reference were not confined.
TEST_F(RoutineFixture, RefusesReferencesThatLeaveTheirFolders) {
    temp_.write("outside/secret.txt", "SECRET");
    temp_.write("outside/routine/secret.txt", "SECRET");
    struct Case {
        std::string name;
        std::string task;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"parent steps out of the workspace", "routine/../../outside/secret.txt", [] {}},
        {"parent steps after a subfolder", "routine/sub/../../../outside/secret.txt",
         [&] { fs::create_directories(workspace() / "routine/sub"); }},
        {"workspace routine folder linked outside", "routine/secret.txt",
         [&] { fs::create_directory_symlink(outsideFolder(), workspace() / "routine"); }},
        {"workspace routine file linked outside", "routine/secret.txt",
         [&] {
             fs::create_directories(workspace() / "routine");
             fs::create_symlink(outsideFolder() / "secret.txt", workspace() / "routine/secret.txt");
         }},
        {"cache routine folder linked outside", "routine/secret.txt",
         [&] {
             fs::create_directories(workspace() / "routine");
             fs::create_directories(cacheFolder());
             fs::create_directory_symlink(outsideFolder() / "routine", cacheFolder() / "routine");
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(workspace());
        fs::remove_all(cacheFolder());
        fs::create_directories(workspace());
        testCase.arrange();

        const RoutineInclusion inclusion = include(testCase.task, sourcesWithCacheOnly());
        EXPECT_EQ(inclusion.promptAddition.find("SECRET"), std::string::npos);
        EXPECT_TRUE(inclusion.promptAddition.starts_with("\n\n[System] Routine file referenced but not found"))
            << inclusion.promptAddition;
        EXPECT_EQ(loadRoutine(*inclusion.reference, workspace(), sourcesWithCacheOnly()), std::nullopt);
        EXPECT_FALSE(workspaceHoldsCopyOf("SECRET"));
    }
}

TEST_F(RoutineFixture, SourceHoldingTheWorkspaceIsNotCopiedIntoItself) {
    temp_.write("workspace/notes.txt", "x");
    const RoutineSources sources{workspace().string(), {}, std::nullopt};
    EXPECT_FALSE(ensureWorkspaceRoutineFolder(workspace(), sources));
    EXPECT_FALSE(fs::exists(workspace() / "routine"));
}

TEST_F(RoutineFixture, MergeCopyNeverReplacesOrDescendsIntoExistingEntries) {
    temp_.write("source/a.txt", "new a");
    temp_.write("source/b.txt", "new b");
    temp_.write("source/docs/inner.txt", "new inner");
    temp_.write("source/fresh/deep/file.txt", "deep");
    temp_.write("dest/a.txt", "old a");
    fs::create_directories(temp_ / "dest/docs");

    copyDirectoryContents(sourceFolder(), temp_ / "dest");

    EXPECT_EQ(TempDir::read(temp_ / "dest/a.txt"), "old a");
    EXPECT_EQ(TempDir::read(temp_ / "dest/b.txt"), "new b");
    EXPECT_FALSE(fs::exists(temp_ / "dest/docs/inner.txt"));
    EXPECT_EQ(TempDir::read(temp_ / "dest/fresh/deep/file.txt"), "deep");
    EXPECT_THROW(copyDirectoryContents(temp_ / "missing", temp_ / "dest2"), fs::filesystem_error);
}

TEST_F(RoutineFixture, ChoosesTheSourceFolderInOrder) {
    fs::create_directories(sourceFolder());
    const fs::path bundled = temp_ / "bundled";
    fs::create_directories(bundled);
    struct Case {
        std::string name;
        RoutineSources sources;
        std::optional<fs::path> expected;
    };
    const std::vector<Case> cases = {
        {"environment folder first", {sourceFolder().string(), {bundled}, supportFolder()}, sourceFolder()},
        {"environment folder not standardised", {(sourceFolder() / "." / "x" / "..").string(), {}, std::nullopt},
         sourceFolder()},
        {"blank environment value is ignored", {" \n", {bundled}, supportFolder()}, bundled},
        {"missing environment folder is ignored", {(temp_ / "nothing").string(), {temp_ / "no", bundled}, std::nullopt},
         bundled},
        {"cache folder last, created on look-up", {std::nullopt, {temp_ / "no"}, supportFolder()}, cacheFolder()},
        {"no source at all", {std::nullopt, {}, std::nullopt}, std::nullopt},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(routineSourceDirectory(testCase.sources), testCase.expected) << testCase.name;
    }
}

TEST(RoutineSourcesTest, ReadsTheEnvironmentVariable) {
    ::setenv("COWORK_ROUTINE_DIR", "  /some/folder ", 1);
    EXPECT_EQ(RoutineSources::fromProcess(std::nullopt).environmentDirectory, "  /some/folder ");
    ::unsetenv("COWORK_ROUTINE_DIR");
    const RoutineSources sources = RoutineSources::fromProcess(fs::path("/support"));
    EXPECT_EQ(sources.environmentDirectory, std::nullopt);
    EXPECT_EQ(sources.applicationSupportDirectory, fs::path("/support"));
}

}  // namespace
}  // namespace corvanta::cowork
