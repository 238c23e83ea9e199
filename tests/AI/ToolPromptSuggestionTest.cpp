#include "AI/ToolPromptSuggestion.h"

#include "AI/WrenfoldAIService.h"
#include "Providers/GatewayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvanta {
namespace {

using C = ToolPromptCategory;
using testing::kDefaultChatPath;
using testing::kGLMChatPath;

TEST(ToolPromptCategory, FirstMatchingRowDecides) {
    const std::vector<std::pair<std::string, C>> cases{
        {"Reply Translator", C::translate},  // the translate row comes before the reply row
        {"中译英", C::translate},
        {"文章改写", C::rewrite},
        {"EDIT for clarity", C::rewrite},  // English keywords match the lower-cased name
        {"Meeting TLDR", C::summarize},
        {"要点提取", C::summarize},
        {"Quick Response", C::reply},
        {"Explain like I'm five", C::analyze},
        {"Code Review", C::critique},
        {"Gift ideas", C::brainstorm},
        {"Sarcastic Roast", C::tone},
        {"阴阳怪气", C::tone},
        {"Cool Stuff", C::general},
        {"", C::general},
    };
    for (const auto& [name, category] : cases) EXPECT_EQ(detectToolCategory(name), category) << name;
}

TEST(ToolPromptCategory, HintsAndDefaultPrompts) {
    EXPECT_EQ(toolCategoryHint(true, C::general), "general; respond directly to the selected text");
    EXPECT_EQ(toolCategoryHint(false, C::tone), "语气/风格；用该风格回复，不做分析");
    EXPECT_EQ(toolCategoryHint(true, C::translate), "translation; output only the translation");
    EXPECT_EQ(defaultToolPrompt("Snarky", C::tone, true),
              "Respond to the selected text in a Snarky tone. Output only the response text.");
    EXPECT_EQ(defaultToolPrompt("毒舌", C::tone, false), "请用「毒舌」的语气回复选中的文本，只输出回复正文。");
    EXPECT_EQ(defaultToolPrompt("Recipes", C::general, true),
              "You are a helpful assistant focused on Recipes. Respond directly to the user's selected text.");
    EXPECT_EQ(defaultToolPrompt("菜谱", C::general, false), "你是一个专注于菜谱的助手，直接根据用户选中的文本进行回复。");
    EXPECT_EQ(defaultToolPrompt("ignored", C::summarize, false), "请简要总结选中的文本，只输出摘要。");
    EXPECT_EQ(defaultToolPrompt("ignored", C::critique, true),
              "Provide constructive critique of the selected text. Be specific and actionable.");
}

TEST(ToolPromptCategory, PromptCheck) {
    struct Case {
        std::string prompt;
        C category;
        bool fits;
    };
    const std::vector<Case> cases{
        {"TRANSLATE the text into French.", C::translate, true},
        {"Make it shorter.", C::translate, false},
        {"只输出译文。", C::translate, true},
        {"Polish the wording.", C::rewrite, true},
        {"Give a summary.", C::summarize, true},
        {"Answer the mail.", C::reply, false},
        {"Write a reply.", C::reply, true},
        {"Respond with irony.", C::tone, true},
        {"Provide an analysis of the irony.", C::tone, false},
        {"请点评这段话", C::tone, false},
        {"Anything at all", C::analyze, true},
        {"Anything at all", C::general, true},
    };
    for (const Case& c : cases) EXPECT_EQ(promptMatchesCategory(c.prompt, c.category), c.fits) << c.prompt;
}

TEST(ToolPromptReply, ReadsTitleAndPromptUnderTheirKeys) {
    using Pair = std::optional<std::pair<std::string, std::string>>;
    const std::vector<std::pair<std::string, Pair>> cases{
        {R"({"title":" T ","prompt":" P "})", Pair{{"T", "P"}}},
        {"Sure:\n```json\n{\"name\":\"N\",\"system_prompt\":\"S\"}\n```", Pair{{"N", "S"}}},
        {R"(Here {"systemPrompt":"S2"} done)", Pair{{"", "S2"}}},
        {R"({"title":"  ","name":"N2","prompt":" ","instruction":"I"})", Pair{{"N2", "I"}}},
        {R"({"title":"Only"})", Pair{{"Only", ""}}},
        {R"({"title":" ","prompt":""})", std::nullopt},
        {R"({"title":3,"prompt":["x"]})", std::nullopt},
        {"just some prose", std::nullopt},
        {R"(["title","prompt"])", std::nullopt},
    };
    for (const auto& [reply, expected] : cases) EXPECT_EQ(parseToolPromptReply(reply), expected) << reply;
}

TEST(ToolPromptRequest, SystemPromptAndModelOrder) {
    const std::string_view prompt = toolPromptSystemPrompt();
    EXPECT_EQ(prompt.size(), 725u);
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 13);
    EXPECT_TRUE(prompt.starts_with("You create high-quality SYSTEM prompts for Corvanta text-selection tools.\n"));
    EXPECT_TRUE(prompt.ends_with("focus on that tone and avoid analysis."));
    using M = PollinationsModel;
    EXPECT_EQ(toolPromptModelOrder(),
              (std::vector<M>{M::openai, M::gemini, M::deepseek, M::mistral, M::glmTextFlash, M::openaiFast, M::novaFast}));
}

class SuggestToolPromptTest : public testing::GatewayFixture {
protected:
    static std::string promptReply(const Json& object) { return chatReply(dumpCompact(object)); }

    ProcessingError processingFailure(std::string_view name) {
        try {
            suggestToolPrompt(*service, name, true);
        } catch (const ProcessingError& error) {
            return error;
        }
        ADD_FAILURE() << "no processing error";
        return ProcessingError::emptyInput();
    }
};

TEST_F(SuggestToolPromptTest, BlankNameSendsNothing) {
    EXPECT_EQ(processingFailure(" \n\t ").kind(), ProcessingError::Kind::emptyInput);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SuggestToolPromptTest, MismatchedPromptAsksTheNextModel) {
    server.on("POST", kDefaultChatPath)
        .reply(200, "application/json",
               promptReply({{"title", "Roaster"}, {"prompt", "Give an analysis of the text's irony."}}))
        .reply(200, "application/json",
               promptReply({{"title", "Roaster Deluxe"}, {"prompt", "  Answer in a biting, witty tone.  "}}));
    const ToolPromptSuggestion suggestion = suggestToolPrompt(*service, "  Sarcastic  ", true);
    EXPECT_EQ(suggestion, (ToolPromptSuggestion{"Sarcastic", "Answer in a biting, witty tone."}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Json first = bodyOf(requests[0]);
    EXPECT_EQ(getString(first, "model", ""), "openai");
    EXPECT_EQ(getString(bodyOf(requests[1]), "model", ""), "gemini");
    EXPECT_EQ(first["messages"][0]["content"], std::string(toolPromptSystemPrompt()));
    EXPECT_EQ(first["messages"][1]["content"],
              "Tool name: Sarcastic\nCategory hint: tone/style; respond in that tone without analysis");
    EXPECT_EQ(first["max_tokens"], 2000);
    EXPECT_EQ(first["temperature"], 0.4);
    EXPECT_EQ(first["response_format"], (Json{{"type", "json_object"}}));
}

TEST_F(SuggestToolPromptTest, TitleWithoutPromptGivesTheDefaultPrompt) {
    server.on("POST", kDefaultChatPath).reply(200, "application/json", promptReply({{"title", "翻译器"}}));
    EXPECT_EQ(suggestToolPrompt(*service, "翻译", false),
              (ToolPromptSuggestion{"翻译", "将选中的文本翻译成中文，只输出译文。"}));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(SuggestToolPromptTest, EveryModelAnsweringProseFails) {
    server.on("POST", kDefaultChatPath).reply(200, "application/json", chatReply("I would suggest a friendly tone."));
    server.on("POST", kGLMChatPath).reply(200, "application/json", chatReply("No JSON here either."));
    const ProcessingError error = processingFailure("Cool Stuff");
    EXPECT_EQ(error.kind(), ProcessingError::Kind::generationFailed);
    EXPECT_EQ(error.message(), "Invalid tool prompt response");
    EXPECT_EQ(wire().size(), 7u);
}

TEST_F(SuggestToolPromptTest, StoppedTokenEndsTheWalk) {
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(suggestToolPrompt(*service, "Summary", true, source.get_token()), PollinationsError);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace corvanta
