#include "Cowork/OfficeTemplates.h"

#include "FileReadingTools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;
using corvanta::testing::TempDir;

TEST(OfficeDocTypeTest, DetectsTheFirstMatchingGroup) {
    const std::vector<std::pair<std::string, std::optional<OfficeDocType>>> cases = {
        {"", std::nullopt},
        {" \n\t", std::nullopt},
        {"Make a PPT about the quarterly report", OfficeDocType::ppt},
        {"prepare slides for Monday", OfficeDocType::ppt},
        {"做一个幻灯片", OfficeDocType::ppt},
        {"write a conference paper on caching", OfficeDocType::paper},
        {"写一篇论文", OfficeDocType::paper},
        {"准备明天的会议材料", OfficeDocType::paper},
        {"整理这次的会议纪要", OfficeDocType::minutes},
        {"写一篇公众号文章", OfficeDocType::blog},
        {"Draft the research REPORT", OfficeDocType::report},
        {"做一份市场调研", OfficeDocType::report},
        {"tell me about the planet Mars", OfficeDocType::plan},
        {"I need an explanation", OfficeDocType::plan},
        {"Email the team about the outage", OfficeDocType::email},
        {"写一封邮件", OfficeDocType::email},
        {"take the minutes of today's call", OfficeDocType::minutes},
        {"summarize my notes into a document", OfficeDocType::generic},
        {"帮我写点东西", OfficeDocType::generic},
        {"rename the photos by date", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(detectOfficeDocType(text), expected) << text;
}

TEST(OfficeTemplateTest, TemplatesCarryTheCheckedHeadingsWithoutTrailingLineBreak) {
    EXPECT_EQ(officeTemplate(OfficeDocType::report, true),
              "# Report Title\n\n## Executive Summary\n\n## Background\n\n## Analysis\n\n## Recommendations\n\n"
              "## Action Items\n\n## Risks & Mitigation\n\n## References");
    EXPECT_EQ(officeTemplate(OfficeDocType::minutes, false),
              "# 会议纪要\n\n## 参会人员\n\n## 议程\n\n## 讨论记录\n\n## 决策\n\n## 行动项\n- 负责人 / 截止日期 / 事项");
    EXPECT_TRUE(officeTemplate(OfficeDocType::email, true).starts_with("Subject:\n\nHi [Name],"));
    EXPECT_TRUE(officeTemplate(OfficeDocType::email, false).starts_with("主题："));
    EXPECT_NE(officeTemplate(OfficeDocType::ppt, true).find("\n\n---\n\n# Slide 2 - Agenda"), std::string::npos);
    EXPECT_NE(officeTemplate(OfficeDocType::plan, true).find("| Milestone | Owner | Due Date |\n| --- | --- | --- |"),
              std::string::npos);
    EXPECT_NE(officeTemplate(OfficeDocType::paper, true).find("## Abstract"), std::string::npos);

    const std::vector<OfficeDocType> all = {OfficeDocType::report, OfficeDocType::paper, OfficeDocType::ppt,
                                            OfficeDocType::blog,   OfficeDocType::plan,  OfficeDocType::email,
                                            OfficeDocType::minutes, OfficeDocType::generic};
    std::set<std::string_view> seen;
    for (const OfficeDocType type : all) {
        for (const bool isEnglish : {true, false}) {
            const std::string_view text = officeTemplate(type, isEnglish);
            EXPECT_FALSE(text.empty());
            EXPECT_NE(text.back(), '\n') << officeDocTypeName(type);
            EXPECT_TRUE(seen.insert(text).second) << officeDocTypeName(type) << " repeats another template";
        }
    }
    EXPECT_EQ(officeDocTypeName(OfficeDocType::minutes), "minutes");
}

TEST(OfficeTemplateTest, WritesOutputMdOnlyWhereItIsAbsentOrEmpty) {
    struct Case {
        std::string name;
        std::optional<std::string> existing;
        bool written;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, true},
        {"empty", "", true},
        {"white space only", " \n\t\n", true},
        {"short text", "Keep me.", false},
        {"80 characters", std::string(80, 'x'), false},
        {"81 characters", std::string(81, 'x'), false},
    };
    testing::FileReadingTools tools;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TempDir workspace;
        if (testCase.existing) workspace.write("output.md", *testCase.existing);

        const auto target = prepareOfficeTemplate(OfficeDocType::blog, workspace.path(), false, tools);

        EXPECT_EQ(target, workspace / "output.md");
        const std::string expected =
            testCase.written ? std::string(officeTemplate(OfficeDocType::blog, false)) : *testCase.existing;
        EXPECT_EQ(TempDir::read(workspace / "output.md"), expected);
    }
}

TEST(OfficeTemplateTest, LeavesAFolderNamedOutputMdAlone) {
    testing::FileReadingTools tools;
    TempDir workspace;
    workspace.write("output.md/inside.txt", "kept");
    EXPECT_EQ(prepareOfficeTemplate(OfficeDocType::report, workspace.path(), true, tools), workspace / "output.md");
    EXPECT_TRUE(fs::is_directory(workspace / "output.md"));
    EXPECT_EQ(TempDir::read(workspace / "output.md/inside.txt"), "kept");
}

}  // namespace
}  // namespace corvanta::cowork
