#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Notch/QuickFiles.h"
#include "Platform/Fake/FakeUrlOpener.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;

TEST(QuickFiles, DropsAppendOncePerPathAndVanishedPathsAreDropped) {
    const std::vector<std::string> dropped = {"/a/x.txt", "/b/x.txt", "/a/x.txt", "/c/y.pdf"};
    EXPECT_EQ(withDroppedQuickFiles({"/c/y.pdf"}, dropped),
              (std::vector<std::string>{"/c/y.pdf", "/a/x.txt", "/b/x.txt"}));
    const auto exists = [](const std::string& path) { return path != "/gone"; };
    EXPECT_EQ(existingQuickFiles({"/one", "/gone", "/two"}, exists), (std::vector<std::string>{"/one", "/two"}));
}

TEST(QuickFiles, DesktopEntriesLaunchOnlyFromApplicationFoldersAndNothingIsExecuted) {
    const std::vector<fs::path> folders = {"/usr/share/applications", "/home/u/.local/share/applications"};
    struct Case {
        const char* path;
        bool executable;
        QuickFileOpening expected;
    };
    const Case cases[] = {
        {"/usr/share/applications/org.gnome.Calculator.desktop", false, QuickFileOpening::launch},
        {"/home/u/.local/share/applications/kde/tool.desktop", false, QuickFileOpening::launch},
        {"/home/u/Downloads/evil.desktop", false, QuickFileOpening::reveal},
        {"/usr/share/applications/../../../tmp/evil.desktop", false, QuickFileOpening::reveal},
        {"/usr/share/applications-extra/x.desktop", false, QuickFileOpening::reveal},
        {"/home/u/bin/run.sh", true, QuickFileOpening::reveal},
        {"/home/u/report.pdf", false, QuickFileOpening::open},
    };
    for (const Case& c : cases) EXPECT_EQ(quickFileOpening(c.path, c.executable, folders), c.expected) << c.path;
}

TEST(QuickFiles, OpeningGoesThroughTheOpener) {
    testing::TempDir folder;
    const fs::path applications = folder.path() / "share/applications";
    fs::create_directories(applications);
    const fs::path entry = applications / "app.desktop";
    const fs::path script = folder.path() / "run.sh";
    const fs::path document = folder.path() / "notes.txt";
    for (const fs::path& path : {entry, script, document}) std::ofstream(path) << "x";
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);

    FakeUrlOpener opener;
    EXPECT_TRUE(openQuickFile(opener, entry, {applications}));
    EXPECT_TRUE(openQuickFile(opener, script, {applications}));
    EXPECT_TRUE(openQuickFile(opener, document, {applications}));
    EXPECT_EQ(opener.launched, std::vector<fs::path>{entry});
    EXPECT_EQ(opener.paths, (std::vector<fs::path>{folder.path(), document}));

    // A folder that is not known opens nothing; a known one opens in the file manager.
    openFileURL(&opener, std::nullopt);
    openFileURL(nullptr, folder.path());
    EXPECT_EQ(opener.paths.size(), 2u);
    openFileURL(&opener, folder.path());
    EXPECT_EQ(opener.paths.back(), folder.path());
}

}  // namespace
}  // namespace corvanta
