#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Fake/FakeUrlOpener.h"
#include "Settings/FolderHelpers.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;

class FolderHelpersTest : public ::testing::Test {
protected:
    FolderHelpersTest() {
        fs::create_directories(support);
        fs::create_directories(outside);
        write(outside / "keep.txt");
    }

    static void write(const fs::path& file) { std::ofstream(file) << "data"; }

    testing::TempDir folder;
    fs::path support = folder / "data" / "Corvanta";
    fs::path outside = folder / "elsewhere";
    FakeUrlOpener opener;
};

TEST_F(FolderHelpersTest, OpenCreatesMissingParentsThenOpens) {
    const fs::path reports = support / "CoworkRuns" / "2026";
    openFolderInFinder(reports, opener);
    EXPECT_TRUE(fs::is_directory(reports));
    EXPECT_EQ(opener.paths, std::vector<fs::path>{reports});

    // An existing directory stays as it is and is opened again.
    write(reports / "log.txt");
    openFolderInFinder(reports, opener);
    EXPECT_TRUE(fs::exists(reports / "log.txt"));
    EXPECT_EQ(opener.paths.size(), 2u);
}

TEST_F(FolderHelpersTest, OpenWithoutAUsableFolderDoesNothing) {
    const std::optional<fs::path> refused[] = {std::nullopt, fs::path(), fs::path("relative/reports")};
    for (const auto& folderToOpen : refused) openFolderInFinder(folderToOpen, opener);
    EXPECT_TRUE(opener.paths.empty());
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(FolderHelpersTest, EnsureLeavesAnOrdinaryFileAlone) {
    const fs::path file = support / "history-images";
    write(file);
    ensureFolderExists(file);
    EXPECT_TRUE(fs::is_regular_file(file));
    ensureFolderExists(fs::path("relative-folder"));
    EXPECT_FALSE(fs::exists("relative-folder"));
}

TEST_F(FolderHelpersTest, RemoveDeletesAFolderInsideWithItsContents) {
    const fs::path images = support / "history-images";
    fs::create_directories(images / "nested");
    write(images / "nested" / "a.png");
    removeFolder(images, support);
    EXPECT_FALSE(fs::exists(images));
    EXPECT_TRUE(fs::is_directory(support));
    // A missing folder and no folder are no error.
    removeFolder(images, support);
    removeFolder(std::nullopt, support);
}

TEST_F(FolderHelpersTest, RemoveRefusesEverythingOutsideTheSupportFolder) {
    const fs::path refused[] = {
        outside,                            // plainly outside
        support,                            // the support folder itself
        support / ".." / "elsewhere",       // outside through ".."
        fs::path("relative"),               // relative
        fs::path(),                         // empty
        support.parent_path(),              // a parent
    };
    for (const fs::path& target : refused) removeFolder(target, support);
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(support));
}

TEST_F(FolderHelpersTest, RemoveNeverFollowsSymbolicLinks) {
    // A link inside the support folder is removed itself; what it points to stays.
    const fs::path link = support / "CoworkRuns";
    fs::create_directory_symlink(outside, link);
    removeFolder(link, support);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // A path through a link that leads outside is refused.
    fs::create_directory_symlink(folder.path(), support / "escape");
    removeFolder(support / "escape" / "elsewhere", support);
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // Links inside a removed folder are unlinked, their targets kept.
    const fs::path images = support / "history-images";
    fs::create_directories(images);
    fs::create_directory_symlink(outside, images / "inner");
    removeFolder(images, support);
    EXPECT_FALSE(fs::exists(images));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

}  // namespace
}  // namespace corvanta
