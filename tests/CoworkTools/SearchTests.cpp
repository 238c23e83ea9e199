#include "Cowork/Tools/SearchTools.h"

#include "WorkspaceFixture.h"

#include <cstdio>

namespace corvanta::cowork::testing {
namespace {

using SearchTest = WorkspaceTest;

TEST_F(SearchTest, GrepIgnoresCaseUnlessAskedAndCountsOnlyNonEmptyLines) {
    file("a.txt", "\nALPHA one\nAlpha two\nalpha three\n");
    EXPECT_EQ(text("grep_search", {{"query", "alpha"}}), "a.txt:1: ALPHA one\na.txt:2: Alpha two\na.txt:3: alpha three");
    EXPECT_EQ(text("grep", {{"query", "alpha"}, {"case_sensitive", true}}), "a.txt:3: alpha three");
    EXPECT_EQ(text("search_files", {{"query", "zeta"}}), "No matches.");
    EXPECT_EQ(text("grep_search", {{"query", "  "}}), "Error: Missing query.");
    // workspace_search counts real line numbers.
    EXPECT_EQ(text("workspace_search", {{"query", "three"}}), "a.txt:4: alpha three (score 1)");
}

// Enough files that the search runs on several threads: the lines still come in name order, with
// the cap, and a match in a non-ASCII file still folds case fully.
TEST_F(SearchTest, ManyFilesKeepNameOrderAndTheCap) {
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%02d/f%03d.txt", i % 7, i);
        const bool hit = i % 9 == 4;
        const std::string body = i == 589 ? "\xC3\xA9" "cole\nSTRASSE here\n"
                                 : hit    ? "first\n\nNeedle " + std::to_string(i) + "\n"
                                          : "nothing\n";
        file(name, body);
    }
    // The same order the walk gives: folders, then files, by name.
    for (int folderIndex = 0; folderIndex < 7; ++folderIndex) {
        for (int i = folderIndex; i < 600; i += 7) {
            char name[32];
            std::snprintf(name, sizeof name, "d%02d/f%03d.txt", folderIndex, i);
            if (i % 9 == 4 && i != 589) expected.push_back(std::string(name) + ":2: Needle " + std::to_string(i));
        }
    }
    std::string all;
    for (std::size_t i = 0; i < kMaxGrepLines; ++i) all += (i > 0 ? "\n" : "") + expected[i];
    EXPECT_EQ(text("grep_search", {{"query", "needle"}}), all);
    EXPECT_EQ(text("grep_search", {{"query", "Needle 589"}, {"case_sensitive", true}}), "No matches.");
    EXPECT_EQ(text("grep_search", {{"query", "needle 599"}}), "No matches.");
    EXPECT_EQ(text("grep_search", {{"query", "needle 580"}}), "d06/f580.txt:2: Needle 580");
    EXPECT_EQ(text("grep_search", {{"query", "straße"}}), "d01/f589.txt:2: STRASSE here");
    EXPECT_EQ(text("workspace_search", {{"query", "f580 needle"}}),
              text("workspace_search", {{"query", "needle f580"}}));
}

TEST_F(SearchTest, GrepFoldsCaseBeyondAscii) {
    file("u.txt", "Straße\nÉCOLE normale\n");
    EXPECT_EQ(text("grep_search", {{"query", "école"}}), "u.txt:2: ÉCOLE normale");
    EXPECT_EQ(text("grep_search", {{"query", "STRASSE"}}), "u.txt:1: Straße");
}

TEST_F(SearchTest, GrepCutsLongLinesAndStopsAtFortyInNameOrder) {
    file("long.txt", "  needle" + std::string(300, 'x') + "  ");
    EXPECT_EQ(text("grep_search", {{"query", "needle"}}),
              "long.txt:1: needle" + std::string(234, 'x') + "... (truncated)");
    fs::remove(ws / "long.txt");
    std::string many;
    for (int i = 0; i < 30; ++i) many += "needle " + std::to_string(i) + "\n";
    file("b.txt", many);
    file("a.txt", many);
    const std::string result = text("grep_search", {{"query", "needle"}});
    EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 39);
    EXPECT_TRUE(result.starts_with("a.txt:1: needle 0\n"));
    EXPECT_TRUE(result.ends_with("b.txt:10: needle 9"));
}

TEST_F(SearchTest, PunctuationQueries) {
    file("p.txt", "a -- b\n");
    EXPECT_EQ(text("grep_search", {{"query", "--"}}), "p.txt:1: a -- b");
    EXPECT_EQ(text("workspace_search", {{"query", "--"}}), "No matches.");
    EXPECT_EQ(text("semantic_search", json::object()), "Error: Missing query.");
}

TEST_F(SearchTest, WorkspaceSearchScoresNamesAndLines) {
    file("report_summary.md", "the report\nnothing\nsummary and report\n");
    file("summary.txt", "unrelated text\n");
    file("other.md", "a report here\n");
    EXPECT_EQ(searchTerms(" report-2024 summary "), (std::vector<std::string>{"report", "2024", "summary"}));
    EXPECT_EQ(text("workspace_search", {{"query", "report-2024 summary"}}),
              "report_summary.md:1: the report (score 9)\n"
              "summary.txt: (score 3)\n"
              "other.md:1: a report here (score 1)");
}

TEST_F(SearchTest, EqualScoresInPathOrderAndTwelveHits) {
    for (const char* name : {"b.txt", "B.txt", "a.txt", "c/a.txt"}) file(name, "word\n");
    EXPECT_EQ(text("workspace_search", {{"q", "word"}}),
              "B.txt:1: word (score 1)\na.txt:1: word (score 1)\nb.txt:1: word (score 1)\nc/a.txt:1: word (score 1)");
    for (int i = 0; i < 20; ++i) file("many/f" + std::to_string(100 + i) + ".txt", "word\n");
    const std::string result = text("workspace_search", {{"keyword", "word"}});
    EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 11);
}

TEST_F(SearchTest, ScanningStopsOnceTheScoreReachesNineteen) {
    std::string lines;
    for (int i = 1; i <= 30; ++i) lines += "hit " + std::to_string(i) + "\n";
    file("hits.txt", lines);
    EXPECT_EQ(text("workspace_search", {{"query", "hit"}}), "hits.txt:1: hit 1 (score 19)");
    // A name match starts higher; the first line is still read.
    file("hit.md", "hit\n");
    EXPECT_EQ(text("workspace_search", {{"query", "hit"}, {"file_pattern", "*.md"}}), "hit.md:1: hit (score 4)");
}

TEST_F(SearchTest, PatternSizeLimitAndHiddenFiles) {
    file("NOTES.MD", "term\n");
    file("notes.txt", "term\n");
    file(".cowork/backup/x/copy.md", "term\n");
    EXPECT_EQ(text("grep_search", {{"query", "term"}, {"file_pattern", "*.md"}}), "NOTES.MD:1: term");
    EXPECT_EQ(text("workspace_search", {{"query", "term"}, {"pattern", "*.md"}}), "NOTES.MD:1: term (score 1)");

    file("big/exact.txt", "term" + std::string(kMaxSearchFileBytes - 4, ' '));
    file("big/over.txt", "term" + std::string(kMaxSearchFileBytes - 3, ' '));
    EXPECT_EQ(text("grep_search", {{"query", "term"}, {"path", "big"}}), "big/exact.txt:1: term");
    EXPECT_EQ(text("grep_search", {{"query", "term"}, {"path", "nowhere"}}), "No matches.");
}

TEST_F(SearchTest, LinksLeadingOutsideAreNotRead) {
    const fs::path outside = temp.write("outside/secret.txt", "password\n");
    fs::create_symlink(outside, ws / "link.txt");
    file("inside.txt", "password\n");
    fs::create_symlink(ws / "inside.txt", ws / "alias.txt");
    EXPECT_EQ(text("grep_search", {{"query", "password"}}), "alias.txt:1: password\ninside.txt:1: password");
}

}  // namespace
}  // namespace corvanta::cowork::testing
