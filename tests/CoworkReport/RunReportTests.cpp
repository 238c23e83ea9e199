#include "Cowork/RunReport.h"

#include "FileReadingTools.h"
#include "Foundation/Regex.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;
using corvanta::testing::TempDir;

constexpr std::string_view kHostile = "<script>alert(\"x\")</script> & 'quoted'";
constexpr std::string_view kHostileEscaped =
    "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;quoted&#39;";

std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The card titles with their delays, in page order.
std::vector<std::string> cardHeadings(const std::string& page) {
    const auto pattern = text::Regex::compile(R"re(<section class="card" style="--delay: (\d+)ms;">\n  <h2>([^<]*)</h2>)re");
    std::vector<std::string> headings;
    for (const auto& match : pattern.allMatches(page)) {
        headings.push_back(match.groups[1]->text + " " + match.groups[0]->text);
    }
    return headings;
}

class RunReportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(temp_ / "run/logs");
        fs::create_directories(temp_ / "workspace");
        input_.runDirectory = temp_ / "run";
        input_.workspace = temp_ / "workspace";
        input_.duration = 12.34;
    }

    std::string workspaceFile(const std::string& name, const std::string& contents) const {
        return temp_.write("workspace/" + name, contents).string();
    }

    std::string page() const { return runReportHTML(input_, tools_); }

    TempDir temp_;
    testing::FileReadingTools tools_;
    RunReportInput input_;
};

TEST_F(RunReportFixture, WritesTheWholePageWithEveryCardInOrder) {
    const std::string output = workspaceFile("output.md", "# Findings\n\n- **one**\n- two\n");
    const std::string image = temp_.write("workspace/chart.png", "png bytes").string();
    input_.summary = "Done, see output.md.\n\nSteps:\n1. write_file\n\nFiles:\n" + output;
    input_.message = "Done, see output.md.";
    input_.recentFiles = {output};
    input_.steps = {
        {1, "backup_workspace", "{\"path\":\"\\/w\"}", "Workspace backup created at /w"},
        {2, "write_file", "{\"path\":\"output.md\"}", "Wrote output.md"},
        {3, "self_check", "(none)", "All checks passed."},
        {4, "auto_fix", "(none)", "Fixed headings"},
    };
    input_.imagePath = image;
    input_.generatedAt = std::chrono::system_clock::now();

    writeRunReport(input_, tools_);
    const std::string page = TempDir::read(temp_ / "run/cowork_report.html");

    EXPECT_TRUE(page.starts_with("<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\" />\n  <meta "
                                 "name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n  "
                                 "<title>Vodiro Report</title>\n  <style>\n    :root {"));
    EXPECT_TRUE(page.ends_with("\n  </main>\n</body>\n</html>"));
    EXPECT_EQ(cardHeadings(page),
              (std::vector<std::string>{"Response 80", "Deliverable 160", "Checks 240", "Review 320", "Roadmap 400",
                                        "Steps 480", "Files 560", "Environment 640", "Referenced Image 720"}));
    EXPECT_NE(page.find("<p class=\"summary\">Done, see output.md.</p>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"content pre\">Done, see output.md.</div>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"chip\"><span>Steps</span><strong>4</strong></div>\n"
                        "<div class=\"chip\"><span>Files</span><strong>1</strong></div>\n"
                        "<div class=\"chip\"><span>Time</span><strong>12.3s</strong></div>"),
              std::string::npos);
    EXPECT_NE(page.find("<h1>Findings</h1>\n<ul>\n<li><strong>one</strong></li>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"content pre\">All checks passed.</div>\n<div class=\"muted small\">Auto-fix "
                        "applied.</div>"),
              std::string::npos);
    EXPECT_NE(page.find("Primary output: " + output + "\nSelf-check status: Passed\nLast tool error: No tool errors "
                        "recorded.</div>"),
              std::string::npos);
    EXPECT_NE(page.find("<img src=\"file://" + image + "\" alt=\"Vodiro image\" />"), std::string::npos);
    EXPECT_NE(page.find("<a class=\"path\" href=\"file://" + (temp_ / "run").string() +
                        "\" target=\"_blank\" rel=\"noreferrer\">" + (temp_ / "run").string() + "</a>"),
              std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST_F(RunReportFixture, EscapesEverythingTheRunAndToolsProduced) {
    const std::string hostile(kHostile);
    const std::string hostileFile = workspaceFile("notes.txt", hostile);
    input_.summary = hostile;
    input_.message = hostile;
    input_.recentFiles = {hostileFile, "/tmp/<b>odd\".md"};
    input_.workspace = temp_ / "workspace";
    input_.steps = {
        {1, hostile, hostile, hostile},
        {2, "list_files", "(none)", hostile},
        {3, "analyze_image", "(none)", hostile},
        {4, "move_file", "(none)", "moved\nFiles:\n" + hostile},
        {5, "self_check", "(none)", hostile},
    };

    const std::string page = this->page();

    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_EQ(page.find("'quoted'"), std::string::npos);
    // Header, response, the .txt deliverable preview, the review's last error, five steps (the
    // first also as its tag and arguments), the checks card.
    EXPECT_GE(occurrences(page, kHostileEscaped), 11u);
    EXPECT_NE(page.find("href=\"file:///tmp/%3Cb%3Eodd%22.md\""), std::string::npos);
    EXPECT_NE(page.find(">/tmp/&lt;b&gt;odd&quot;.md</a>"), std::string::npos);
}

TEST_F(RunReportFixture, MarkdownDeliverableCannotInjectMarkup) {
    const std::string output = workspaceFile(
        "report.md", "# Plan\n\n<script>alert(1)</script>\n\n<iframe src=\"https://x\"></iframe>\n\n[click](javascript:alert(2))\n");
    input_.recentFiles = {output};

    const std::string page = this->page();

    EXPECT_NE(page.find("<h1>Plan</h1>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<iframe"), std::string::npos);
    EXPECT_EQ(page.find("javascript:"), std::string::npos);
}

TEST_F(RunReportFixture, DeliverablePreviewFollowsTheExtension) {
    struct Case {
        std::string name;
        std::string contents;
        std::string expectedPreview;
    };
    const std::vector<Case> cases = {
        {"page.html", "<h1>x</h1>", "<p class=\"muted\">HTML file ready.</p>"},
        {"notes.md", "*hi*", "<p><em>hi</em></p>\n"},
        {"notes.txt", "*hi* <x>", "<pre class=\"code\">*hi* &lt;x&gt;</pre>"},
        {"page.htm", "<p>", "<pre class=\"code\">&lt;p&gt;</pre>"},
        {"long.txt", std::string(8001, 'z'), "<pre class=\"code\">" + std::string(8000, 'z') + "... (truncated)</pre>"},
    };
    for (const Case& testCase : cases) {
        const std::string file = workspaceFile(testCase.name, testCase.contents);
        const auto html = deliverableSectionHTML({file}, true, tools_);
        ASSERT_TRUE(html) << testCase.name;
        EXPECT_EQ(*html, "<div class=\"deliverable\">\n  <div class=\"deliverable-meta\">\n    <a class=\"path\" href=\"file://" +
                             file + "\" target=\"_blank\" rel=\"noreferrer\">" + file +
                             "</a>\n  </div>\n  <div class=\"deliverable-preview\">\n    " + testCase.expectedPreview +
                             "\n  </div>\n</div>");
    }
}

TEST_F(RunReportFixture, DeletedDeliverableHasNoCardButStaysInTheReview) {
    const std::string output = workspaceFile("output.md", "gone soon");
    fs::remove(output);
    input_.recentFiles = {output};
    input_.duration.reset();

    const std::string page = this->page();

    EXPECT_EQ(cardHeadings(page), (std::vector<std::string>{"Response 80", "Review 160", "Steps 240", "Files 320",
                                                            "Environment 400"}));
    EXPECT_NE(page.find("Primary output: " + output + "\nSelf-check status: Not performed"), std::string::npos);
    EXPECT_EQ(page.find("<span>Time</span>"), std::string::npos);
    EXPECT_NE(page.find("<p class=\"empty\">No tool steps recorded.</p>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"content pre\">No response.</div>"), std::string::npos);
    EXPECT_NE(page.find("<p class=\"summary\">No response.</p>"), std::string::npos);
}

TEST_F(RunReportFixture, RoadmapCardFollowsReviewWhenOtherCardsAreMissing) {
    input_.steps = {{1, "list_files", "(none)", "a.md"}};
    EXPECT_EQ(cardHeadings(page()), (std::vector<std::string>{"Response 80", "Review 160", "Roadmap 240", "Steps 320",
                                                              "Files 400", "Environment 480"}));
}

TEST_F(RunReportFixture, ShowsTwelveFilesAndCountsThemAll) {
    for (int i = 1; i <= 13; ++i) input_.recentFiles.push_back("/data/file" + std::to_string(i) + ".bin");
    std::string page = this->page();
    EXPECT_EQ(occurrences(page, "<li><a href=\"file:///data/file"), 12u);
    EXPECT_EQ(page.find("file13.bin"), std::string::npos);
    EXPECT_NE(page.find("</ul>\n<div class=\"muted\">Showing first 12 files.</div>"), std::string::npos);
    EXPECT_NE(page.find("<span>Files</span><strong>13</strong>"), std::string::npos);

    input_.recentFiles.pop_back();
    page = this->page();
    EXPECT_EQ(page.find("Showing first"), std::string::npos);
    EXPECT_NE(page.find("<ul class=\"file-list\">\n  <li><a href=\"file:///data/file1.bin\" target=\"_blank\" "
                        "rel=\"noreferrer\">/data/file1.bin</a></li>\n<li>"),
              std::string::npos);
}

TEST_F(RunReportFixture, ChineseRunUsesChineseLabels) {
    input_.isEnglish = false;
    input_.workspace.reset();
    input_.duration = 0;
    input_.steps = {{1, "self_check", "(none)", "自检通过"}, {2, "read_file", "(none)", "错误：无法读取"}};

    const std::string page = this->page();

    EXPECT_NE(page.find("<html lang=\"zh-Hans\">"), std::string::npos);
    EXPECT_NE(page.find("<title>剪影报告</title>"), std::string::npos);
    EXPECT_NE(page.find("<p class=\"summary\">暂无回复。</p>"), std::string::npos);
    EXPECT_NE(page.find("<span>耗时</span><strong>0.0s</strong>"), std::string::npos);
    EXPECT_NE(page.find("主要交付物: 未找到\n自检状态: 通过\n最近工具错误: 错误：无法读取</div>"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"muted\">未设置</span>"), std::string::npos);
    EXPECT_NE(page.find("<p class=\"empty\">暂无文件。</p>"), std::string::npos);
    EXPECT_EQ(cardHeadings(page), (std::vector<std::string>{"回复 80", "检查 160", "回顾 240", "路线图 320", "步骤 400",
                                                            "文件 480", "环境 560"}));
}

TEST(RunReportTest, ReviewReportsSelfCheckAndTheLastToolError) {
    const std::string longError = "Error: " + std::string(300, 'e');
    const std::vector<ToolStep> steps = {
        {1, "read_file", "(none)", longError},
        {2, "self_check", "(none)", "Passed"},
        {3, "SELF_CHECK", "(none)", "Missing section: Timeline"},
        {4, "list_files", "(none)", "a.md"},
    };
    EXPECT_EQ(reviewSectionHTML(steps, {"/w/a.txt", "/w/Output.md"}, true),
              "<div class=\"content pre\">Primary output: /w/Output.md\nSelf-check status: Issues found\nLast tool "
              "error: " +
                  longError.substr(0, 240) + "... (truncated)</div>");
    EXPECT_EQ(lastFailedStepIndex(steps), 0u);
    EXPECT_EQ(lastFailedStepIndex({{1, "mv", "(none)", "Moved 0 file(s), skipped 2"}}), std::nullopt);
    EXPECT_EQ(selfCheckSectionHTML(steps, true), "<div class=\"content pre\">Missing section: Timeline</div>\n");
    EXPECT_EQ(selfCheckSectionHTML({{1, "read_file", "(none)", "x"}}, true), std::nullopt);
}

TEST(RunReportTest, SummaryIsCutBeforeTheEarliestSection) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  \n ", ""},
        {" Answer. ", "Answer."},
        {"Answer.\n\nSteps:\n1. ls\n\nFiles:\na.md", "Answer."},
        {"Answer.\n\nFiles:\na.md\n\nSteps:\n1. ls", "Answer."},
        {"Answer. \n\nWorkspace: /w", "Answer."},
        {"Steps: inline is kept", "Steps: inline is kept"},
    };
    for (const auto& [summary, expected] : cases) EXPECT_EQ(reportSummaryText(summary), expected) << summary;
}

TEST(RunReportTest, TimestampHasTheFixedPattern) {
    const auto pattern = text::Regex::compile(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$)");
    EXPECT_TRUE(pattern.hasMatch(reportTimestamp(std::chrono::system_clock::now())));
}

TEST(RunReportTest, MissingRunFolderIsNotCreated) {
    TempDir temp;
    testing::FileReadingTools tools;
    RunReportInput input;
    input.runDirectory = temp / "gone";
    EXPECT_NO_THROW(writeRunReport(input, tools));
    EXPECT_FALSE(fs::exists(temp / "gone"));
}

}  // namespace
}  // namespace corvanta::cowork
