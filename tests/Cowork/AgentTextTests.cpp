#include "Cowork/AgentText.h"

#include <gtest/gtest.h>

namespace corvanta::cowork {
namespace {

std::vector<ToolStep> numberedSteps(int count, const std::string& output = "ok") {
    std::vector<ToolStep> steps;
    for (int i = 1; i <= count; ++i) steps.push_back({i, "read_file", "(none)", output});
    return steps;
}

std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(AgentTextTest, StepSummariesCutArgumentsAndOutputs) {
    const std::vector<ToolStep> steps = {
        {1, "write_file", std::string(200, 'a'), std::string(320, 'o')},
        {2, "list_files", std::string(201, 'a'), repeated("界", 321)},
    };
    const auto summaries = stepSummaries(steps);
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0], (CoworkStepSummary{1, "write_file", std::string(200, 'a'), std::string(320, 'o')}));
    EXPECT_EQ(summaries[1].arguments, std::string(200, 'a') + "... (truncated)");
    EXPECT_EQ(summaries[1].output, repeated("界", 320) + "... (truncated)");
    EXPECT_TRUE(stepSummaries({}).empty());
}

TEST(AgentTextTest, WebSearchNoteAndQuery) {
    EXPECT_EQ(taskWithWebSearchNote("  tidy  ", true, true),
              "tidy\n\nWeb search is enabled. Use web_search when external info is needed.");
    EXPECT_EQ(taskWithWebSearchNote(" \n", true, true),
              "Web search is enabled. Use web_search when external info is needed.");
    EXPECT_EQ(taskWithWebSearchNote("x", false, false), "x\n\n已关闭网络搜索。");
    EXPECT_EQ(taskWithWebSearchNote("x", true, false), "x\n\n已启用网络搜索，需要外部信息时请使用 web_search。");
    EXPECT_EQ(taskWithWebSearchNote("x", false, true), "x\n\nWeb search is disabled for this task.");

    EXPECT_EQ(webSearchQuery("a\n\nb"), "a b");
    EXPECT_EQ(webSearchQuery("a   b"), "a  b");
    EXPECT_EQ(webSearchQuery("a    b"), "a  b");
    EXPECT_EQ(webSearchQuery("  "), std::nullopt);
    EXPECT_EQ(webSearchQuery(std::string(200, 'q')), std::string(180, 'q'));
}

TEST(AgentTextTest, KeywordTests) {
    struct Case {
        const char* text;
        bool writing;
        bool target;
    };
    const Case cases[] = {
        {"create a folder", true, false},     {"make slides about cats", true, false},
        {"做一个PPT", true, false},           {"make a ppt", true, false},
        {"rename photos", false, false},      {"compute 1/2", false, true},
        {"Edit NOTES.MD please", true, true}, {"fix main.CPP", false, true},
        {"path a\\b", false, true},           {"整理文件", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isWritingTask(c.text), c.writing) << c.text;
        EXPECT_EQ(mentionsTargetFile(c.text), c.target) << c.text;
    }
}

TEST(AgentTextTest, ArgumentsAsJSONText) {
    EXPECT_EQ(argumentsJSONText(nlohmann::json::object()), "(none)");
    EXPECT_EQ(argumentsJSONText(nlohmann::json{{"path", "/tmp/x"}}), R"({"path":"\/tmp\/x"})");
    EXPECT_EQ(argumentsJSONText(nlohmann::json{{"window", 14}, {"max_same_signature", 10}, {"a", "报告"}}),
              R"({"a":"报告","max_same_signature":10,"window":14})");
    EXPECT_EQ(argumentsJSONText(nlohmann::json{{"q", "say \"hi\"\n"}}), R"({"q":"say \"hi\"\n"})");
}

TEST(AgentTextTest, EffectiveTaskText) {
    EXPECT_EQ(effectiveTaskText("task", "  prompt ", std::nullopt), "prompt");
    EXPECT_EQ(effectiveTaskText(" task ", "  ", std::string(" steps ")), "task\n\n[Routine]\n steps ");
    EXPECT_EQ(effectiveTaskText("task", "p", std::string("  ")), "p");
    EXPECT_EQ(effectiveTaskText("  ", " ", std::nullopt), "  ");
}

TEST(AgentTextTest, StepTextsForPromptsAndMessages) {
    EXPECT_EQ(recentStepsPromptText({}), "(none)");
    const auto nine = numberedSteps(9);
    const std::string recent = recentStepsPromptText(nine);
    EXPECT_TRUE(recent.starts_with("Step 2: read_file\nArgs: (none)\nResult:\nok\n\nStep 3:")) << recent;
    EXPECT_TRUE(recent.ends_with("Step 9: read_file\nArgs: (none)\nResult:\nok"));

    // Long outputs: each cut at 1600, the whole history kept to its last 4500 characters.
    const std::string longHistory = recentStepsPromptText(numberedSteps(3, std::string(2000, 'x')));
    EXPECT_EQ(longHistory.size(), 4500u);
    EXPECT_TRUE(longHistory.ends_with(std::string(1600, 'x') + "... (truncated)"));

    const std::string list = stepListText(numberedSteps(7, std::string(1201, 'y')));
    EXPECT_NE(list.find("Step 6: read_file"), std::string::npos);
    EXPECT_EQ(list.find("Step 7"), std::string::npos);
    EXPECT_NE(list.find(std::string(1200, 'y') + "... (truncated)"), std::string::npos);
}

TEST(AgentTextTest, FailedOutputs) {
    struct Case {
        const char* output;
        bool failed;
    };
    const Case cases[] = {
        {"Error: File not found", true},
        {"Moved 0 file(s); skipped 2", false},
        {"Moved 0 file(s)", true},
        {"copied 0 file(s), 3 already in destination", false},
        {"错误：无法写入", true},
        {"Target already exists", true},
        {"该图片已分析过", true},
        {"Wrote 12 bytes to a.md", false},
        {"I cannot see the image", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isFailedToolOutput(c.output), c.failed) << c.output;
    EXPECT_TRUE(containsToolFailurePhrase("NO MATCHING FILES FOUND"));
    EXPECT_FALSE(containsToolFailurePhrase("Moved 3 file(s)"));
}

TEST(AgentTextTest, TerminalCommandsThatMoveImages) {
    EXPECT_TRUE(commandMovesImages(R"({"command":"mv .\/a.PNG .\/People\/"})"));
    EXPECT_FALSE(commandMovesImages(R"({"command":"mv notes.txt done\/"})"));
    EXPECT_FALSE(commandMovesImages(R"({"command":"ls *.png"})"));
    EXPECT_TRUE(commandMovesImages("rsync -a shots/x.heic backup/"));
}

}  // namespace
}  // namespace corvanta::cowork
