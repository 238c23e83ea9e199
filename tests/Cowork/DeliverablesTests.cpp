#include "CoworkRunFixture.h"

#include "Cowork/Deliverables.h"
#include "Cowork/LoopGuards.h"

namespace corvanta::cowork::testing {
namespace {

class DeliverablesTest : public CoworkRunFixture {
protected:
    DeliverablesTest() { std::filesystem::create_directories(workspace); }

    DeliverableContext context(bool english = true) {
        return {*gateway, models, tools, workspace, initial, english, {}};
    }
    QualityVerdict check(const std::string& request, const std::string& content, bool english = true) {
        const auto file = home.write("workspace/check.md", content);
        return checkDeliverableQuality(request, file, english, steps, tools);
    }

    const std::filesystem::path workspace = home / "workspace";
    CoworkModels models = oneModel();
    InitialFiles initial;
    std::vector<ToolStep> steps;
    RecentFiles recent;
};

TEST_F(DeliverablesTest, QualityChecks) {
    const std::string filler = "The quarterly budget review covers revenue, costs and hiring in detail. ";
    struct Case {
        std::string request;
        std::string content;
        std::vector<std::string> issues;
    };
    const std::vector<Case> cases = {
        {"budget notes", std::string(112, 'b') + " budget", {"Deliverable seems too short."}},
        {"budget notes",
         "  ",
         {"Deliverable is empty.", "Deliverable seems too short.", "Deliverable appears unrelated to the request.",
          "Sections lack substantive content."}},
        {"write the budget report",
         "# Report\n\n## 行动项\n" + filler + filler + filler,
         {"Missing executive summary."}},
        {"budget review todo list", filler + filler + " ToDo later", {"Contains placeholders or TODO markers."}},
        {"summarize the weather forecast", filler + filler, {"Deliverable appears unrelated to the request."}},
        // A short generic request needs 60 characters of substance, a longer one 120.
        {"summarize budget", "# Title\n---\n" + std::string(110, 'x') + " budget", {}},
        {"summarize the budget review notes for the finance team",
         "# Title\n\n---\n\n" + std::string(100, 'x') + " budget\n" + "## " + std::string(60, 'h'),
         {"Sections lack substantive content."}},
        {"draft an email about the budget", filler + filler, {"Missing email subject."}},
    };
    for (const Case& c : cases) {
        const QualityVerdict verdict = check(c.request, c.content);
        EXPECT_EQ(verdict.issues, c.issues) << c.request;
        EXPECT_EQ(verdict.passed, c.issues.empty()) << c.request;
        if (verdict.passed) {
            EXPECT_EQ(verdict.summary, "Deliverable check passed.");
        }
    }
    EXPECT_EQ(check("budget", "  ", false).summary,
              "交付内容为空。\n交付内容过短。\n交付内容与需求不匹配。\n章节内容过于空洞或缺少实质内容。");
}

TEST_F(DeliverablesTest, RelevanceKeywords) {
    EXPECT_EQ(relevanceKeywords("Please create the quarterly-report with data from sales"),
              (std::vector<std::string>{"quarterly-report", "data", "sales"}));
    // Stop words ("帮我", "关于") are dropped from the pairs; runs of 2 to 6 ideographs stay whole.
    EXPECT_EQ(relevanceKeywords("请帮我写一份关于市场调研的报告"),
              (std::vector<std::string>{"请帮", "我写", "写一", "一份", "份关", "于市", "市场", "场调"}));
    EXPECT_EQ(relevanceKeywords("市场 report 调研报告 我"), (std::vector<std::string>{"市场", "调研报告"}));
    // A run of 7 or more ideographs gives its adjacent pairs (without stop words), at most 8.
    EXPECT_EQ(relevanceKeywords("市场调研报告总结分析"),
              (std::vector<std::string>{"市场", "场调", "调研", "研报", "报告", "告总", "总结", "结分"}));
    EXPECT_EQ(relevanceKeywords("make the file"), std::vector<std::string>{});
}

TEST_F(DeliverablesTest, TargetOfAnAutoWrittenDeliverable) {
    EXPECT_EQ(deliverableTargetURL(workspace, tools), workspace / "output.md");
    home.write("workspace/output.md", "x");
    EXPECT_EQ(deliverableTargetURL(workspace, tools), workspace / "output_1.md");
}

TEST_F(DeliverablesTest, RevisionNeverReplacesAFileTheRunDidNotCreate) {
    const auto userFile = home.write("workspace/report.md", "the user's own draft");
    initial = InitialFiles(workspace);  // report.md existed before the run
    const auto runFile = home.write("workspace/output.md", "draft written by the run");
    replies({"revised text"});

    const auto revisedUser = reviseDeliverable("report", {"Deliverable seems too short."}, userFile, context());
    EXPECT_EQ(revisedUser, workspace / "report_1.md");
    EXPECT_EQ(TempDir::read(userFile), "the user's own draft");
    EXPECT_EQ(TempDir::read(workspace / "report_1.md"), "revised text");

    const auto revisedRun = reviseDeliverable("report", {"Deliverable seems too short."}, runFile, context());
    EXPECT_EQ(revisedRun, runFile);
    EXPECT_EQ(TempDir::read(runFile), "revised text");

    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].user,
              "Task:\nreport\n\nIssues to fix:\nDeliverable seems too short.\n\nCurrent deliverable:\ndraft written by the run");
}

TEST_F(DeliverablesTest, RevisionOfAFileReadOnlyInPartGoesBesideIt) {
    const auto big = home.write("workspace/big.md", std::string(kMaxFileReadBytes + 10, 'a'));
    replies({"short revision"});
    const auto revised = reviseDeliverable("big", {"x"}, big, context());
    EXPECT_EQ(revised, workspace / "big_1.md");
    EXPECT_EQ(std::filesystem::file_size(big), kMaxFileReadBytes + 10);
}

TEST_F(DeliverablesTest, RescueOfAnImageSortingTaskChecksTheImageSteps) {
    steps = {{1, "analyze_image", R"({"path":"a.png"})", "person"}, {2, "move_images", "(none)", "Moved 1 file(s)"}};
    const auto note = autoRescueDeliverable("sort the photos into folders", context(), {steps, recent});
    EXPECT_EQ(note, "Image analysis/organization check passed.");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2].action, "self_check");
    EXPECT_EQ(steps[2].arguments, R"x({"issues":[],"path":"(images)"})x");
    EXPECT_TRUE(chatRequests().empty());
}

TEST_F(DeliverablesTest, RescueRevisesAFailingDeliverableOnce) {
    const auto file = home.write("workspace/output.md", "tiny");
    recent.add(file);
    const std::string good = "## Executive Summary\n" + std::string(150, 'r') + " budget report\n## Action Items\n" +
                             std::string(80, 'a');
    replies({good});
    const auto note = autoRescueDeliverable("write a budget report", context(), {steps, recent});
    EXPECT_EQ(note, "Deliverable check passed.");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].action, "self_check");
    EXPECT_EQ(steps[1].action, "auto_fix");
    EXPECT_EQ(steps[1].output, "Applied fixes to deliverable.");
    // output.md was there before the run's files were taken (InitialFiles is empty here), so it is the run's own.
    EXPECT_EQ(TempDir::read(file), good);
}

TEST_F(DeliverablesTest, StepAndIssuePredicatesAndChecksNote) {
    EXPECT_TRUE(confirmsNoImages({{1, "list_files", "(none)", "No images found"}}));
    EXPECT_FALSE(confirmsNoImages({{1, "read_file", "(none)", "no images found"}}));
    EXPECT_TRUE(hasImageEditStep({{1, "Edit_Images", "(none)", "Edited 3 images"}}));
    EXPECT_FALSE(hasImageEditStep({{1, "edit_images", "(none)", "Error: no source"}}));
    EXPECT_TRUE(hasImageStepIssue({"missing REQUIRED image analysis steps."}, true));
    EXPECT_TRUE(hasImageStepIssue({"缺少图片分析步骤。"}, false));
    EXPECT_FALSE(hasImageStepIssue({"缺少图片分析步骤。"}, true));
    EXPECT_EQ(appendChecksNote("Saved.", std::string("ok"), true), "Saved.\n\nChecks:\nok");
    EXPECT_EQ(appendChecksNote(" ", std::string("ok"), false), "检查:\nok");
    EXPECT_EQ(appendChecksNote("Saved.", std::string("  "), true), "Saved.");
}

TEST(LoopGuardsTest, SelfCheckTriggerAndRepetitionStop) {
    std::vector<ToolStep> steps;
    auto add = [&](const std::string& action, const std::string& arguments) {
        steps.push_back({static_cast<int>(steps.size()) + 1, action, arguments, "out"});
    };
    for (int i = 0; i < 13; ++i) add("read_file", std::to_string(i % 4));
    add("office_template", "(none)");
    add("auto_fix", "(none)");
    EXPECT_FALSE(shouldRunPeriodicSelfCheck(steps));
    add("read_file", "x");
    EXPECT_TRUE(shouldRunPeriodicSelfCheck(steps));
    add("self_check", "(none)");
    EXPECT_FALSE(shouldRunPeriodicSelfCheck(steps));
    EXPECT_EQ(repetitionStopMessage(steps, true), std::nullopt);

    std::vector<ToolStep> same;
    for (int i = 0; i < 10; ++i) same.push_back({i + 1, "ls", "(none)", ""});
    for (int i = 0; i < 4; ++i) same.push_back({i + 11, "read_file", std::to_string(i), ""});
    EXPECT_EQ(repetitionStopMessage(same, true),
              "Stopped to prevent an infinite loop: the same tool call repeated too many times. Please refine the "
              "request or provide missing inputs.");
    std::vector<ToolStep> alternating;
    for (int i = 0; i < 14; ++i) alternating.push_back({i + 1, i % 2 ? "ls" : "read_file", "(none)", ""});
    EXPECT_EQ(repetitionStopMessage(alternating, false), "为避免死循环已停止：近期步骤重复度过高、动作过少。请补充关键信息或调整需求。");
    alternating.pop_back();
    EXPECT_EQ(repetitionStopMessage(alternating, true), std::nullopt);
}

TEST(LoopGuardsTest, MonitorStepText) {
    const std::vector<ToolStep> steps = {{1, "ls", std::string(161, 'a'), std::string(200, 'o')},
                                         {2, "ls", std::string(160, 'a'), std::string(201, 'o')}};
    EXPECT_EQ(selfCheckStepsText(steps, 14),
              "Step 1: ls\nArgs: " + std::string(160, 'a') + "... (truncated)\nResult: " + std::string(200, 'o') +
                  "\n\nStep 2: ls\nArgs: " + std::string(160, 'a') + "\nResult: " + std::string(200, 'o') +
                  "... (truncated)");
    EXPECT_EQ(selfCheckStepsText(steps, 1).rfind("Step 2", 0), 0u);
    EXPECT_EQ(selfCheckStepsText({}, 14), "");
}

TEST_F(DeliverablesTest, SelfCheckWithoutModelsRecordsTheFixedText) {
    for (int i = 0; i < 14; ++i) steps.push_back({i + 1, "ls", "(none)", ""});
    runPeriodicSelfCheck(*gateway, CoworkModels{{}, {}}, "task", true, steps, {});
    ASSERT_EQ(steps.size(), 15u);
    EXPECT_EQ(steps.back().arguments, R"({"step":14,"window":14})");
    EXPECT_EQ(steps.back().output, "Periodic check completed.");
    EXPECT_TRUE(chatRequests().empty());

    server.on("POST", kChatPath).reply(500).reply(500).reply(500).reply(200, "application/json", chatReply(" \n "));
    runPeriodicSelfCheck(*gateway, CoworkModels{{PollinationsModel::openai, PollinationsModel::gemini}, {}},
                         std::string(1201, 't'), false, steps, {});
    EXPECT_EQ(steps.back().output, "阶段检查完成。");
    const auto requests = chatRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(requests[0].user.starts_with("任务：\n" + std::string(1200, 't') + "... (truncated)\n\n最近步骤：\n"));
}

}  // namespace
}  // namespace corvanta::cowork::testing
