#include <gtest/gtest.h>

#include "History/HistoryBrowser.h"
#include "History/HistoryFixture.h"

namespace corvanta::testing {
namespace {

std::vector<std::string> idsOf(const std::vector<AppHistoryGroup>& groups) {
    std::vector<std::string> ids;
    for (const AppHistoryGroup& group : groups) ids.push_back(group.id);
    return ids;
}

TEST(HistoryMatchingTest, SearchesTheFiveTextFieldsIgnoringCaseButNotDiacritics) {
    HistoryEntry entry = historyEntry("Draft the Report", 0, "com.mail", "Mail", "done");
    entry.sceneName = "Email";
    entry.windowTitle = "Inbox — Café notes";
    entry.intent = "rewrite";
    entry.editedText = "edited words";
    entry.inputFileName = "budget.csv";
    struct Case {
        const char* search;
        bool matches;
    };
    const Case cases[] = {
        {"report", true},    {"DRAFT", true},      {"Done", true},     {"email", true},   {"mail", true},
        {"café", true},      {"CAFÉ", true},       {"cafe", false},    {" ", true},       {"rewrite", false},
        {"com.mail", false}, {"edited", false},    {"budget", false},  {"", false},       {"  ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(historyEntryMatches(entry, c.search), c.matches) << '"' << c.search << '"';

    HistoryEntry bare = historyEntry("x", 0);
    bare.outputText = "y";
    EXPECT_FALSE(historyEntryMatches(bare, " ")) << "absent optional fields are skipped";
}

TEST(HistoryGroupingTest, KeysNamesAndOrder) {
    std::vector<HistoryEntry> entries = {
        historyEntry("newest mail", 50, "com.mail", "Mail Beta"),
        historyEntry("notes", 40, std::nullopt, "Notes"),
        historyEntry("older mail", 30, "com.mail", "Mail"),
        historyEntry("nothing", 20),
        historyEntry("empty name", 60, "com.blank", ""),
        historyEntry("empty bundle", 10, "", "Terminal"),
        historyEntry("no name", 5, "com.noname"),
    };
    std::vector<AppHistoryGroup> groups = appHistoryGroups(entries, "", "");
    EXPECT_EQ(idsOf(groups), (std::vector<std::string>{"bundle:com.blank", "bundle:com.mail", "name:Notes", "unknown",
                                                       "name:Terminal", "bundle:com.noname"}));
    EXPECT_EQ(groups[0].displayName, "");
    EXPECT_EQ(groups[1].displayName, "Mail Beta") << "named after the newest entry";
    ASSERT_EQ(groups[1].entries.size(), 2u);
    EXPECT_EQ(groups[1].entries[0].inputText, "newest mail");
    EXPECT_EQ(groups[3].displayName, "未知应用");
    EXPECT_EQ(groups[4].appBundleID, std::optional<std::string>(""));
    EXPECT_EQ(groups[5].displayName, "com.noname");

    // The latest entry is found by time stamp, not by position.
    AppHistoryGroup group;
    group.entries = {historyEntry("a", 1), historyEntry("b", 9), historyEntry("c", 9)};
    EXPECT_EQ(group.latestEntry()->inputText, "b");
    EXPECT_EQ(AppHistoryGroup{}.latestEntry(), nullptr);
}

TEST(HistoryGroupingTest, IntentFilterDropsEntriesWithoutIntent) {
    HistoryEntry translated = historyEntry("hola", 2, "com.a");
    translated.intent = "translate";
    const std::vector<HistoryEntry> entries = {translated, historyEntry("plain", 1, "com.a")};
    EXPECT_EQ(filterHistoryEntries(entries, "", "translate").size(), 1u);
    EXPECT_EQ(filterHistoryEntries(entries, "", "rewrite").size(), 0u);
    EXPECT_EQ(filterHistoryEntries(entries, "", "").size(), 2u);
}

TEST(HistoryRowPreviewTest, CutsPastFiftyCharactersCountedAsGraphemes) {
    const std::string accented = "e\u0301";  // one character, two code points
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += accented;
    EXPECT_EQ(historyRowPreview(fifty), fifty);
    EXPECT_EQ(historyRowPreview(fifty + "x"), fifty + "...");
    EXPECT_EQ(historyRowPreview(""), "");
}

struct HistoryBrowserModelTest : HistoryFixture {
    HistoryBrowserModelTest() {
        seed({historyEntry("mail one", 1, "com.mail", "Mail"), historyEntry("note one", 2, "com.notes", "Notes"),
              historyEntry("term one", 3, "com.term", "Terminal")});
        model = std::make_unique<HistoryBrowserModel>(history);
        model->setChangeHandler([this](unsigned changes) { changeLog.push_back(changes); });
    }
    std::unique_ptr<HistoryBrowserModel> model;
    std::vector<unsigned> changeLog;
};

TEST_F(HistoryBrowserModelTest, SelectionFollowsSearchFilterAndDeletion) {
    EXPECT_EQ(model->selectedAppID(), "bundle:com.term") << "the most recent application is selected";
    model->selectApp("bundle:com.notes");

    model->setSearchText("ONE");
    EXPECT_EQ(model->selectedAppID(), "bundle:com.notes") << "kept while its group remains";
    model->setSearchText("mail");
    EXPECT_EQ(model->selectedAppID(), "bundle:com.mail");
    model->setSearchText("nowhere");
    EXPECT_EQ(model->selectedAppID(), std::nullopt);
    EXPECT_EQ(model->selectedGroup(), nullptr);
    model->setSearchText("");
    EXPECT_EQ(model->selectedAppID(), "bundle:com.term");

    model->setFilterIntent("translate");
    EXPECT_TRUE(model->groups().empty());
    EXPECT_EQ(model->selectedAppID(), std::nullopt);
    model->setFilterIntent("");

    // A new entry of another application reorders the groups but keeps the selection.
    history->addEntry(historyEntry("mail two", 9, "com.mail", "Mail"));
    EXPECT_EQ(idsOf(model->groups()).front(), "bundle:com.mail");
    EXPECT_EQ(model->selectedAppID(), "bundle:com.term");
    EXPECT_EQ(model->selectedGroup()->entries.size(), 1u);

    // Deleting the selected application's entries moves to the next most recent one.
    model->setManaging(true);
    model->toggleEntry(model->selectedGroup()->entries.front().id);
    model->deleteSelectedEntries();
    EXPECT_EQ(model->selectedAppID(), "bundle:com.mail");
    EXPECT_TRUE(model->isManaging()) << "manage mode stays on";
    EXPECT_TRUE(model->selectedEntryIDs().empty());
}

TEST_F(HistoryBrowserModelTest, ManageModeBookkeeping) {
    const std::string mailID = history->entries().back().id;
    const std::string termID = history->entries().front().id;
    model->setManaging(true);
    model->toggleEntry(termID);
    model->toggleEntry(termID);
    EXPECT_TRUE(model->selectedEntryIDs().empty()) << "a second tick removes it";
    model->toggleEntry(termID);
    model->selectApp("bundle:com.notes");
    EXPECT_TRUE(model->selectedEntryIDs().empty()) << "another application clears the ticks";

    model->toggleEntry(termID);
    model->setManaging(false);
    EXPECT_TRUE(model->selectedEntryIDs().empty()) << "Done clears the ticks";
    EXPECT_FALSE(model->isManaging());

    // Ticks that a later search hides are deleted too, without asking.
    model->setManaging(true);
    model->selectApp("bundle:com.mail");
    model->toggleEntry(mailID);
    model->setSearchText("mail");  // the selection stays on the mail group
    model->toggleEntry(termID);    // ticked before the search narrowed the list in the user's eyes
    model->setSearchText("one");
    model->deleteSelectedEntries();
    EXPECT_EQ(history->entries().size(), 1u);
    EXPECT_EQ(history->entries().front().inputText, "note one");
    EXPECT_EQ(model->selectedAppID(), "bundle:com.notes");
}

TEST_F(HistoryBrowserModelTest, DerivedGroupsAreSharedAndRecomputedOnlyOnChange) {
    const auto before = model->sharedGroups();
    model->setSearchText("one");  // the same groups: nothing to redraw
    EXPECT_EQ(model->sharedGroups(), before);
    ASSERT_FALSE(changeLog.empty());
    EXPECT_EQ(changeLog.back() & HistoryBrowserModel::groupsChanged, 0u);
    model->setSearchText("term");
    EXPECT_NE(model->sharedGroups(), before);
    EXPECT_EQ(before->size(), 3u) << "a holder of the old groups keeps them";
    EXPECT_NE(changeLog.back() & HistoryBrowserModel::groupsChanged, 0u);
}

TEST(HistoryEmptyModelTest, EmptyHistoryHasNoSelection) {
    TempDir folder;
    ManualMainLoop loop;
    auto history = std::make_shared<HistoryManager>(folder.path(), 10, loop);
    HistoryBrowserModel model(history);
    EXPECT_TRUE(model.groups().empty());
    EXPECT_EQ(model.selectedAppID(), std::nullopt);
    loop.runUntil([&] { return history->isLoaded(); }, 5s);
    history->addEntry(historyEntry("first", 1, "com.a", "A"));
    EXPECT_EQ(model.selectedAppID(), "bundle:com.a") << "the first entry selects its application";
}

}  // namespace
}  // namespace corvanta::testing
