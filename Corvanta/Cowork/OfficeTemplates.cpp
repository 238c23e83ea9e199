#include "Cowork/OfficeTemplates.h"

#include "Cowork/AgentText.h"
#include "Cowork/CoworkShared.h"
#include "Cowork/CoworkTools.h"
#include "Cowork/Tools/FileOps.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Providers/TextHelpers.h"

#include <array>
#include <system_error>
#include <vector>

namespace corvanta::cowork {

namespace fs = std::filesystem;

namespace {

struct KeywordGroup {
    OfficeDocType type;
    std::vector<std::string_view> english;
    std::vector<std::string_view> chinese;
};

bool hitsGroup(const KeywordGroup& group, std::string_view lowered, std::string_view written) {
    if (containsAny(lowered, group.english)) return true;
    // A meeting counts as a paper's conference only when the text is not about meeting minutes.
    if (group.type == OfficeDocType::paper && written.find("会议") != std::string_view::npos &&
        written.find("会议纪要") == std::string_view::npos) {
        return true;
    }
    return containsAny(written, group.chinese);
}

struct TemplatePair {
    std::string_view english;
    std::string_view chinese;
};

TemplatePair templatesOf(OfficeDocType type) {
    switch (type) {
        case OfficeDocType::report:
            return {"# Report Title\n\n## Executive Summary\n\n## Background\n\n## Analysis\n\n## Recommendations\n\n"
                    "## Action Items\n\n## Risks & Mitigation\n\n## References",
                    "# 报告标题\n\n## 执行摘要\n\n## 背景\n\n## 分析\n\n## 建议\n\n## 行动事项\n\n## 风险与应对\n\n## 参考资料"};
        case OfficeDocType::paper:
            return {"# Title\n\n## Abstract\n\n## Keywords\n\n## Introduction\n\n## Methodology\n\n## Results\n\n"
                    "## Discussion\n\n## Conclusion\n\n## References",
                    "# 标题\n\n## 摘要\n\n## 关键词\n\n## 引言\n\n## 方法\n\n## 结果\n\n## 讨论\n\n## 结论\n\n## 参考文献"};
        case OfficeDocType::ppt:
            return {"# Slide 1 - Title\n- Subtitle\n- Presenter\n\n---\n\n# Slide 2 - Agenda\n- Point 1\n- Point 2\n"
                    "- Point 3\n\n---\n\n# Slide 3 - Key Content\n- Insight\n- Data\n- Takeaway",
                    "# 第一页 - 标题\n- 副标题\n- 演讲者\n\n---\n\n# 第二页 - 议程\n- 要点 1\n- 要点 2\n- 要点 3\n\n---\n\n"
                    "# 第三页 - 关键内容\n- 洞察\n- 数据\n- 结论"};
        case OfficeDocType::blog:
            return {"# Blog Title\n\n## Hook\n\n## Main Content\n\n## Key Takeaways",
                    "# 文章标题\n\n## 开头引入\n\n## 正文\n\n## 要点总结"};
        case OfficeDocType::plan:
            return {"# Plan Title\n\n## Objectives\n\n## Scope\n\n## Timeline\n\n| Milestone | Owner | Due Date |\n"
                    "| --- | --- | --- |\n|  |  |  |\n\n## Tasks\n\n## Risks\n\n## Next Steps",
                    "# 计划标题\n\n## 目标\n\n## 范围\n\n## 时间线\n\n| 里程碑 | 负责人 | 截止日期 |\n| --- | --- | --- |\n"
                    "|  |  |  |\n\n## 任务清单\n\n## 风险\n\n## 下一步"};
        case OfficeDocType::email:
            return {"Subject:\n\nHi [Name],\n\nContext / Purpose:\n\nDetails:\n\nAction Requested:\n\nBest regards,\n"
                    "[Your Name]",
                    "主题：\n\n你好 [姓名]：\n\n背景 / 目的：\n\n详细内容：\n\n需要对方行动：\n\n此致\n[你的名字]"};
        case OfficeDocType::minutes:
            return {"# Meeting Minutes\n\n## Attendees\n\n## Agenda\n\n## Discussion Notes\n\n## Decisions\n\n"
                    "## Action Items\n- Owner / Due Date / Item",
                    "# 会议纪要\n\n## 参会人员\n\n## 议程\n\n## 讨论记录\n\n## 决策\n\n## 行动项\n- 负责人 / 截止日期 / 事项"};
        case OfficeDocType::generic:
            break;
    }
    return {"# Deliverable\n\n## Summary\n\n## Details\n\n## Action Items", "# 交付内容\n\n## 摘要\n\n## 详情\n\n## 行动项"};
}

// Whether output.md may receive the template: nothing there, or a readable file of white space.
bool holdsNoContent(const fs::path& file, const CoworkTools& tools) {
    if (!itemExists(file)) return true;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return false;
    try {
        return text::trimmed(tools.readTextFile(file)).empty();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string_view officeDocTypeName(OfficeDocType type) {
    switch (type) {
        case OfficeDocType::report: return "report";
        case OfficeDocType::paper: return "paper";
        case OfficeDocType::ppt: return "ppt";
        case OfficeDocType::blog: return "blog";
        case OfficeDocType::plan: return "plan";
        case OfficeDocType::email: return "email";
        case OfficeDocType::minutes: return "minutes";
        case OfficeDocType::generic: return "generic";
    }
    return "generic";
}

std::optional<OfficeDocType> detectOfficeDocType(std::string_view text) {
    const std::string written = text::trimmed(text);
    if (written.empty()) return std::nullopt;
    const std::string lowered = text::lowercased(written);
    static const std::array<KeywordGroup, 7> groups = {{
        {OfficeDocType::ppt, {"ppt", "slide"}, {"演示", "幻灯"}},
        {OfficeDocType::paper, {"paper", "conference"}, {"论文"}},
        {OfficeDocType::blog, {"blog"}, {"博客", "公众号"}},
        {OfficeDocType::report, {"report"}, {"报告", "调研"}},
        {OfficeDocType::plan, {"plan"}, {"计划", "方案"}},
        {OfficeDocType::email, {"email"}, {"邮件", "信件"}},
        {OfficeDocType::minutes, {"minutes"}, {"会议纪要", "纪要"}},
    }};
    for (const KeywordGroup& group : groups) {
        if (hitsGroup(group, lowered, written)) return group.type;
    }
    if (isWritingTask(written)) return OfficeDocType::generic;
    return std::nullopt;
}

std::string_view officeTemplate(OfficeDocType type, bool isEnglish) {
    const TemplatePair pair = templatesOf(type);
    return isEnglish ? pair.english : pair.chinese;
}

std::optional<fs::path> prepareOfficeTemplate(OfficeDocType type, const fs::path& workspace, bool isEnglish,
                                              const CoworkTools& tools) {
    const fs::path target = workspace / "output.md";
    if (!holdsNoContent(target, tools)) return target;
    try {
        writeTextFile(officeTemplate(type, isEnglish), target);
    } catch (const std::exception& error) {
        log("Cowork", std::string("could not write the office template: ") + error.what());
    }
    return target;
}

}  // namespace corvanta::cowork
