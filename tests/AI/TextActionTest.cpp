#include "AI/TextAction.h"
#include "AgenticTestSupport.h"
#include "Providers/GatewayFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

using testing::kDefaultChatPath;

class TextActionTest : public testing::GatewayFixture {
protected:
    void script(const std::vector<std::string>& replies) {
        auto route = server.on("POST", kDefaultChatPath);
        for (const std::string& reply : replies) route.reply(200, "application/json", chatReply(reply));
    }

    std::vector<std::string> userPrompts() const {
        std::vector<std::string> prompts;
        for (const auto& request : testing::requestsTo(server, kDefaultChatPath)) prompts.push_back(testing::userPromptOf(request));
        return prompts;
    }
};

const std::string kClarifying = "What kind of story would you like? Let me know the theme.";
const std::string kLongClarifying = "Let me know " + std::string(260, 'x');
const std::string kNoQuestions =
    "Do not ask questions or request more details; produce the final content now and make reasonable "
    "assumptions if needed.";
const std::string kDatasetRule =
    "If data is missing, make reasonable assumptions and output a compact numeric dataset. Use format: Label,Value.";

struct RetryCase {
    const char* name;
    std::string prompt;
    bool includeDataset;
    std::optional<std::string> sceneFormat;
    std::vector<std::string> replies;
    std::string expectedAnswer;
    std::optional<std::string> retryInstruction;  // absent: no second request
};

class TextActionRetry : public TextActionTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(TextActionRetry, AsksAgainOnlyWhenTheAnswerQuestionsOrSwitchesLanguage) {
    const RetryCase& c = GetParam();
    script(c.replies);
    TextActionInput input;
    input.prompt = c.prompt;
    input.includeDataset = c.includeDataset;
    input.dataFormat = "Label,Value";
    if (c.sceneFormat) {
        SceneCandidate scene;
        scene.config.outputContract.format = c.sceneFormat;
        input.scene = scene;
    }
    EXPECT_EQ(runTextAction(*service, input), c.expectedAnswer);
    const auto prompts = userPrompts();
    const std::string first = c.includeDataset
                                  ? c.prompt + "\n\n[Instruction]\nInclude a compact numeric dataset in plain text "
                                               "(labels and numbers) suitable for charting. Use format: Label,Value."
                                  : c.prompt;
    ASSERT_EQ(prompts.size(), c.retryInstruction ? 2u : 1u);
    EXPECT_EQ(prompts[0], first);
    if (c.retryInstruction) {
        EXPECT_EQ(prompts[1], first + "\n\n[Instruction]\n" + *c.retryInstruction);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextActionRetry,
    ::testing::Values(
        RetryCase{"clarifying answer retried", "Write a story", false, std::nullopt, {kClarifying, "Once upon a time."},
                  "Once upon a time.", kNoQuestions},
        RetryCase{"second answer still a question keeps the first", "Write a story", false, std::nullopt,
                  {kClarifying, "Could you provide a theme?"}, kClarifying, kNoQuestions},
        RetryCase{"wrong language retried, English second answer discarded", "写一首关于春天的诗", false, std::nullopt,
                  {"Spring is here.", "Still English."}, "Spring is here.", "请用中文直接输出结果。"},
        RetryCase{"wrong language retried, Chinese second answer kept", "写一首关于春天的诗", false, std::nullopt,
                  {"Spring is here.", "春天来了。"}, "春天来了。", "请用中文直接输出结果。"},
        RetryCase{"Chinese clarifying gets the Chinese rule", "写个故事", false, std::nullopt,
                  {"你想要什么主题？", "从前有座山。"}, "从前有座山。",
                  "不要提问或索要更多细节，直接生成最终内容；信息不足时自行合理补全。"},
        RetryCase{"quiz me never triggers the rule", "Quiz me on history", false, std::nullopt, {kClarifying},
                  kClarifying, std::nullopt},
        RetryCase{"dataset: no-questions and dataset rules, no language rule", "Chart data", true, std::nullopt,
                  {"Please provide the regions.", "北,3"}, "北,3", kNoQuestions + " " + kDatasetRule},
        RetryCase{"code format skips the language check", "写一个函数", false, std::string("Source CODE"),
                  {"def f(): pass"}, "def f(): pass", std::nullopt},
        RetryCase{"long clarifying text without a question mark is an answer", "Write a story", false, std::nullopt,
                  {kLongClarifying}, kLongClarifying, std::nullopt}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(TextActionTest, ContextBlockAndFailure) {
    script({"Answer"});
    TextActionInput input;
    input.prompt = "Summarize";
    input.context = CapturedContext{};
    input.context->appName = "Mail";
    input.context->selection = "Long mail";
    EXPECT_EQ(runTextAction(*service, input), "Answer");
    EXPECT_EQ(userPrompts().front(), "Summarize\n\n[Context]\nApp: Mail\nSelected Text: Long mail");
    EXPECT_EQ(textActionUserPrompt(TextActionInput{"Chart it", std::nullopt, std::nullopt, {}, true, std::nullopt}),
              "Chart it\n\n[Instruction]\nInclude a compact numeric dataset in plain text (labels and numbers) suitable "
              "for charting. Use format: Label: value, Label2: value.");

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(runTextAction(*service, input, stop.get_token()), PollinationsError);
}

TEST(TextHelpersShared, QuestionsAndMatches) {
    EXPECT_TRUE(asksToBeQuestioned("Please QUIZ ME on capitals"));
    EXPECT_TRUE(asksToBeQuestioned("请向我提问"));
    EXPECT_FALSE(asksToBeQuestioned("Write a quiz"));

    const text::Regex digits = text::Regex::compile(R"(\d+)");
    std::vector<std::string> found;
    const std::string searched = "a1b22";
    for (const auto& match : digits.allMatches(searched)) appendMatchedText(match, searched, found);
    EXPECT_EQ(found, (std::vector<std::string>{"1", "22"}));
    appendMatchedText(std::nullopt, searched, found);
    EXPECT_EQ(found.size(), 2u);

    const std::string emoji = "x😀y";
    text::RegexMatch half{{1, 1}, "", {}};  // the first half of a surrogate pair
    appendMatchedText(half, emoji, found);
    text::RegexMatch beyond{{2, 9}, "", {}};
    appendMatchedText(beyond, emoji, found);
    EXPECT_EQ(found.size(), 2u);
    appendMatchedText(text::RegexMatch{{1, 2}, "", {}}, emoji, found);
    EXPECT_EQ(found.back(), "😀");
}

}  // namespace
}  // namespace corvanta
