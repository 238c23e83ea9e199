#include "Cowork/AgentPrompts.h"

#include "FakeCoworkTools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace corvanta::cowork {
namespace {

using corvanta::testing::TempDir;

TEST(AgentPromptsTest, ReadsToolCallsLeniently) {
    struct Case {
        const char* reply;
        std::optional<std::string> action;
        nlohmann::json arguments;
        std::optional<std::string> final;
    };
    const nlohmann::json none = nlohmann::json::object();
    const Case cases[] = {
        {"Sure:\n```json\n{\"action\":\"list_files\",\"arguments\":{\"path\":\".\"}}\n```", "list_files",
         {{"path", "."}}, std::nullopt},
        {"Here {\"action\":\"read_file\",\"arguments\":{\"path\":\"a\"}} ok", "read_file", {{"path", "a"}}, std::nullopt},
        {"{\"a\":1} {\"action\":\"x\"}", std::nullopt, none, std::nullopt},
        {"{\"tool\":\"read_file\",\"params\":{\"path\":\"p\"}}", "read_file", {{"path", "p"}}, std::nullopt},
        {"{\"action\":\"\",\"tool\":\"read_file\"}", std::nullopt, none, std::nullopt},
        {"{\"action\":\"\",\"final\":\"done\"}", "final", none, "done"},
        {"{\"action\":\"x\",\"arguments\":\"{\\\"k\\\":1}\"}", "x", {{"k", 1}}, std::nullopt},
        {"{\"action\":\"x\",\"arguments\":[1],\"params\":{\"k\":2}}", "x", {{"k", 2}}, std::nullopt},
        {"{\"action\":\"x\",\"arguments\":[1],\"parameters\":\"{\\\"k\\\":3}\"}", "x", none, std::nullopt},
        {"{\"action\":\"final\",\"final\":\" \",\"message\":\"msg\"}", "final", none, "msg"},
        {"{\"action\":\"FINAL\",\"final\":42}", "FINAL", none, "42"},
        {"\"{\\\"action\\\":\\\"ls\\\"}\"", "ls", none, std::nullopt},
        {"no json here", std::nullopt, none, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto call = parseToolCall(c.reply);
        ASSERT_EQ(call.has_value(), c.action.has_value()) << c.reply;
        if (!call) continue;
        EXPECT_EQ(call->action, *c.action) << c.reply;
        EXPECT_EQ(call->arguments, c.arguments) << c.reply;
        EXPECT_EQ(call->final, c.final) << c.reply;
    }
    EXPECT_EQ(parseToolCall(R"({"action":"final","final":"x","selected_image":"a.png"})")->imagePath, "a.png");
}

TEST(AgentPromptsTest, SummaryTextListsStepsAndFiles) {
    std::vector<ToolStep> steps;
    for (int i = 1; i <= 7; ++i) steps.push_back({i, "ls", "(none)", "ok"});
    const std::string seven = stepsSummaryText("  done ", {"/w/a.md"}, "/w", steps);
    EXPECT_TRUE(seven.starts_with("done\n\nSteps:\nStep 1: ls\nArgs: (none)\nResult:\nok"));
    EXPECT_TRUE(seven.ends_with("\n\nSteps truncated (showing 6 of 7).\n\nFiles:\n- /w/a.md\n\nWorkspace: /w"));
    steps.pop_back();
    EXPECT_EQ(stepsSummaryText("", {}, "/w", steps).find("truncated"), std::string::npos);
    EXPECT_EQ(stepsSummaryText(" ", {}, "/w", {}), "No response.");
}

TEST(AgentPromptsTest, ImageStatusAndPathLists) {
    TempDir dir;
    testing::FakeCoworkTools tools(dir.path());
    std::set<std::string> many;
    for (int i = 0; i < 11; ++i) many.insert((dir.path() / ("img" + std::to_string(i) + ".png")).string());
    EXPECT_EQ(formattedPathList(tools, many, dir.path(), 8),
              "img0.png, img1.png, img10.png, img2.png, img3.png, img4.png, img5.png, img6.png +3");
    EXPECT_EQ(imageAnalysisStatusText(tools, {}, {}, dir.path(), true), std::nullopt);
    EXPECT_EQ(imageAnalysisStatusText(tools, {}, {"b.png"}, dir.path(), false),
              "图片分析状态:\n已分析: 无\n失败/跳过: b.png\n不要重复分析这些图片。");
}

TEST(AgentPromptsTest, PreferredOutputSkipsFoldersAndAgentFiles) {
    TempDir dir;
    const auto folder = dir.path() / "report.md";  // a folder with a deliverable's name
    std::filesystem::create_directories(folder);
    const std::string backup = (dir.path() / ".cowork" / "backup" / "output.md").string();
    EXPECT_EQ(preferredOutputURL({backup, folder.string(), "/w/data.csv", "/w/Notes.TXT", "/w/myoutput.md"}),
              std::filesystem::path("/w/myoutput.md"));
    EXPECT_EQ(preferredOutputURL({"/w/data.csv", "/w/Notes.TXT"}), std::filesystem::path("/w/Notes.TXT"));
    EXPECT_EQ(preferredOutputURL({"/w/data.csv"}), std::filesystem::path("/w/data.csv"));
    EXPECT_EQ(preferredOutputURL({backup, folder.string()}), std::nullopt);
    EXPECT_EQ(preferredOutputURL({}), std::nullopt);
}

TEST(AgentPromptsTest, EffectiveFileStepTests) {
    const std::vector<ToolStep> failedMove = {{1, "move_files", "(none)", "Moved 0 file(s)"}};
    const std::vector<ToolStep> skippedMove = {{1, "move_files", "(none)", "Moved 0 file(s), skipped 2"}};
    const std::vector<ToolStep> terminal = {{1, "run_terminal_cmd", R"({"command":"mv a.jpg People\/"})", "done"}};
    const std::vector<ToolStep> reading = {{1, "read_file", "(none)", "text"}};
    EXPECT_FALSE(hasEffectiveFileAction(failedMove));
    EXPECT_TRUE(hasEffectiveFileAction(skippedMove));
    EXPECT_FALSE(hasEffectiveFileAction(reading));
    EXPECT_TRUE(hasEffectiveMoveOrCopy(terminal));
    EXPECT_FALSE(hasEffectiveMoveOrCopy(failedMove));
    EXPECT_TRUE(hasEffectiveMoveOrCopy(skippedMove));
}

TEST(AgentPromptsTest, SystemAndUserPrompts) {
    TempDir dir;
    testing::FakeCoworkTools tools(dir.path());
    ToolSwitches switches;
    switches.webSearch = false;
    switches.conversions = false;
    const std::string system = buildSystemPrompt(tools, true, switches);
    EXPECT_NE(system.find("Tools:\n- read_file:"), std::string::npos);
    EXPECT_NE(system.find("- Web search is disabled. Do not call web_search.\n- Respond in English.\n- Use generate_image"),
              std::string::npos);
    EXPECT_EQ(system.find("export_text"), std::string::npos);
    EXPECT_TRUE(system.ends_with("- Use list_backups/restore_backup only when the user explicitly asks to restore from "
                                 "backups."));

    const std::vector<std::filesystem::path> attachments;
    const std::vector<ToolStep> steps;
    const std::string user = buildUserPrompt({"do it", "/w", attachments, steps, false, false, std::nullopt});
    EXPECT_EQ(user, "Task:\ndo it\n\nWeb search disabled.\n\nReply in the user's language.\n\nWorkspace:\n/w\n\n"
                    "Attachments:\nNone\n\nReturn JSON only.");
}

}  // namespace
}  // namespace corvanta::cowork
