#include "Cowork/RunTimeline.h"

#include "Cowork/ReportMarkup.h"

#include <gtest/gtest.h>

namespace corvanta::cowork {
namespace {

TEST(ReportMarkupTest, EscapesTheFiveCharactersAmpersandFirst) {
    EXPECT_EQ(htmlEscaped("<a href=\"x\">Tom's & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom&#39;s &amp; Jerry&#39;s&lt;/a&gt;");
    EXPECT_EQ(htmlEscaped("&lt;"), "&amp;lt;");
    EXPECT_EQ(htmlEscaped("报告"), "报告");
}

TEST(ReportMarkupTest, RendersMarkdownWithoutRawHtmlOrScriptLinks) {
    const std::string html = markdownToHTML(
        "# Title\n\n<script>alert(1)</script>\n\nText with <img src=x onerror=alert(2)> inline and "
        "[a link](javascript:alert(3)).\n\n- one\n- two\n\n| a | b |\n| --- | --- |\n");
    EXPECT_NE(html.find("<h1>Title</h1>"), std::string::npos);
    EXPECT_NE(html.find("<li>one</li>"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("javascript:"), std::string::npos);
    EXPECT_EQ(html.find("onerror"), std::string::npos);
}

TEST(ReportMarkupTest, FileUrlsArePercentEncoded) {
    EXPECT_EQ(fileURLString("/tmp/my report #1.md"), "file:///tmp/my%20report%20%231.md");
    EXPECT_EQ(fileURLString("/tmp/报告.md"), "file:///tmp/%E6%8A%A5%E5%91%8A.md");
}

TEST(ActionTitleTest, LooksUpLowerCasedActions) {
    EXPECT_EQ(actionDisplayTitle("READ_FILE", true), (ActionTitle{"read", "Read files"}));
    EXPECT_EQ(actionDisplayTitle("search_img", false), (ActionTitle{"search", "搜图"}));
    EXPECT_EQ(actionDisplayTitle("rename", true), (ActionTitle{"move", "Move files"}));
    EXPECT_EQ(actionDisplayTitle("fetch_webpage", true), std::nullopt);
    EXPECT_EQ(actionDisplayTitle("pwd", true), std::nullopt);
}

TEST(RoadmapTest, GroupsByKindInOrderOfFirstOccurrence) {
    const std::vector<ToolStep> steps = {
        {1, "backup_workspace", "(none)", "Workspace backup created"},
        {2, "grep_search", "{}", "3 matches"},
        {3, "fetch_webpage", "{}", "page text"},
        {4, "search_img", "{}", "Error: search failed"},
        {5, "list_backups", "{}", "2 backups"},
    };
    EXPECT_EQ(roadmapHTML(steps, true),
              "<ol class=\"roadmap\">\n  <li class=\"roadmap-item\">\n  <div class=\"roadmap-index\">1</div>\n  <div "
              "class=\"roadmap-content\">\n    <div class=\"roadmap-title\">Backup workspace</div>\n    <div "
              "class=\"roadmap-meta\">2 step(s) · Done</div>\n  </div>\n</li>\n<li class=\"roadmap-item warn\">\n  <div "
              "class=\"roadmap-index\">2</div>\n  <div class=\"roadmap-content\">\n    <div class=\"roadmap-title\">Search "
              "files</div>\n    <div class=\"roadmap-meta\">2 step(s) · Needs attention</div>\n  </div>\n</li>\n</ol>");
    const std::string chinese = roadmapHTML(steps, false);
    EXPECT_NE(chinese.find("备份工作区</div>\n    <div class=\"roadmap-meta\">2 步 · 完成"), std::string::npos);
    EXPECT_NE(chinese.find("2 步 · 需处理"), std::string::npos);

    EXPECT_EQ(roadmapHTML({{1, "fetch_webpage", "{}", "x"}}, true), "");
    EXPECT_EQ(roadmapHTML({}, true), "");
}

TEST(TimelineTest, RendersOneEscapedCardPerStep) {
    const std::vector<ToolStep> steps = {
        {3, "read_file", "{\"path\":\"<a>.md\"}", "<script>alert('x')</script>"},
        {4, "write_file", "not json", "Error: File path is outside the Vodiro workspace."},
    };
    const std::string html = timelineHTML(steps, true);
    EXPECT_TRUE(html.starts_with(
              "<ol class=\"timeline\">\n  <li class=\"timeline-item\">\n  <div class=\"timeline-dot\">3</div>\n  <div "
              "class=\"timeline-card\">\n    <div class=\"timeline-header\">\n      <div class=\"timeline-title\">Read "
              "File</div>\n      <div c"));
    EXPECT_NE(html.find("<div class=\"timeline-tag\">read_file</div>"), std::string::npos);
    EXPECT_NE(html.find("<pre class=\"code\">{\n  &quot;path&quot;: &quot;&lt;a&gt;.md&quot;\n}</pre>"),
              std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("<li class=\"timeline-item error\">\n  <div class=\"timeline-dot\">4</div>"), std::string::npos);
    EXPECT_NE(html.find("<pre class=\"code\">not json</pre>"), std::string::npos);
    EXPECT_NE(timelineHTML(steps, false).find("<div class=\"step-label\">参数</div>"), std::string::npos);
}

TEST(TimelineTest, TitlesCapitaliseEachWord) {
    EXPECT_EQ(timelineTitle("read_file"), "Read File");
    EXPECT_EQ(timelineTitle("READ_FILE"), "Read File");
    EXPECT_EQ(timelineTitle("convert_docs_to_markdown"), "Convert Docs To Markdown");
}

TEST(TimelineTest, PrettyPrintsJsonArgumentsWithSortedKeys) {
    EXPECT_EQ(prettyPrintedArguments(" {\"z\":1,\"b\":[true,null],\"a\":\"\\/x\"} "),
              "{\n  \"a\": \"/x\",\n  \"b\": [\n    true,\n    null\n  ],\n  \"z\": 1\n}");
    EXPECT_EQ(prettyPrintedArguments("(none)"), std::nullopt);
    EXPECT_EQ(prettyPrintedArguments("{broken"), std::nullopt);
    const std::string longArguments = "x" + std::string(1300, 'y');
    EXPECT_EQ(argumentsHTML({1, "ls", longArguments, ""}),
              "<pre class=\"code\">x" + std::string(1199, 'y') + "... (truncated)</pre>");
}

TEST(TimelineTest, RendersOutputsByAction) {
    struct Case {
        std::string action;
        std::string output;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"list_files", " (empty) ", "<p class=\"empty\">Empty</p>"},
        {"ls", "a.md\n\nb <1>.md\n  c.md  ",
         "<ul class=\"file-list compact\">\n<li>a.md</li>\n<li>b &lt;1&gt;.md</li>\n<li>c.md</li>\n</ul>"},
        {"list_files", "ERROR reading folder", "<pre class=\"code\">ERROR reading folder</pre>"},
        {"analyze_image", "Category: People\n1. a face\n2) a hat\n- smiling\nDone.",
         "<p class=\"line\">Category: People</p><ul class=\"text-list\">\n<li>a face</li>\n<li>a hat</li>\n"
         "<li>smiling</li>\n</ul><p class=\"line\">Done.</p>"},
        {"move_file", "Moved 2 file(s).\nFiles:\n- a.png\n- b.png",
         "<p class=\"line\">Moved 2 file(s).</p><ul class=\"file-list compact\">\n<li>- a.png</li>\n<li>- b.png</li>\n"
         "</ul>"},
        {"copy_images", "复制完成\n文件:\nx.png", "<p class=\"line\">复制完成</p><ul class=\"file-list compact\">\n"
                                                  "<li>x.png</li>\n</ul>"},
        {"mv", "• only bullets", "<ul class=\"text-list\">\n<li>only bullets</li>\n</ul>"},
        {"rename", "Files:\n- a", "<pre class=\"code\">Files:\n- a</pre>"},
        {"web_search", "<b>bold</b>", "<pre class=\"code\">&lt;b&gt;bold&lt;/b&gt;</pre>"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(outputHTML({1, testCase.action, "(none)", testCase.output}, true), testCase.expected)
            << testCase.action << ": " << testCase.output;
    }
    EXPECT_EQ(outputHTML({1, "LIST_FILES", "(none)", ""}, false), "<p class=\"empty\">空</p>");
    const std::string longOutput(8001, 'o');
    EXPECT_EQ(outputHTML({1, "cat", "(none)", longOutput}, true),
              "<pre class=\"code\">" + std::string(8000, 'o') + "... (truncated)</pre>");
}

TEST(TimelineTest, SplitsLinesAtEveryLineBreak) {
    EXPECT_EQ(nonEmptyLines(" a \r\nb\rc\u2028d\n\n  \n"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(nonEmptyLines("\n \n"), std::vector<std::string>{});
    EXPECT_EQ(listHTML({}, "x"), "");
}

}  // namespace
}  // namespace corvanta::cowork
