#include "Providers/PromptOptimizers.h"

#include "Foundation/Log.h"
#include "Providers/PollinationsError.h"

#include <gtest/gtest.h>

#include <deque>

namespace corvanta {
namespace {

using M = PollinationsModel;

// Answers each request with the next scripted outcome (a reply, or a failure when empty) and
// records what was asked.
struct ScriptedModels {
    struct Asked {
        M model;
        ChatPrompt prompt;
        bool jsonMode;
    };
    std::deque<std::optional<std::string>> outcomes;
    std::vector<Asked> asked;

    PromptOptimizer optimizer(std::vector<M> models) {
        return {std::move(models), [this](M model, const ChatPrompt& prompt, bool jsonMode) {
                    asked.push_back({model, prompt, jsonMode});
                    std::optional<std::string> next;
                    if (!outcomes.empty()) {
                        next = outcomes.front();
                        outcomes.pop_front();
                    }
                    if (!next) throw PollinationsError::apiError(500, "boom");
                    return *next;
                }};
    }
};

class PromptOptimizersTest : public ::testing::Test {
protected:
    ScriptedModels models;
    ScopedLogCapture logs;
};

TEST_F(PromptOptimizersTest, BlankRequestsComeBackUnchangedWithoutARequest) {
    const auto optimizer = models.optimizer({M::openai});
    EXPECT_EQ(optimizeImagePrompt(optimizer, "   ", true), "   ");
    EXPECT_EQ(optimizeEditPrompt(optimizer, "   ", true), "   ");
    EXPECT_EQ(cleanImagePrompt("   "), "   ");
    EXPECT_TRUE(models.asked.empty());
}

TEST_F(PromptOptimizersTest, TemplateIsRenderedInSectionOrder) {
    models.outcomes = {R"({"scene":{"location":"beach","environment":["palm trees","waves"]},)"
                       R"("meta":{"aspect_ratio":"16:9","style":"photo","flag":true},"extra_note":"calm"})"};
    const auto optimizer = models.optimizer({M::openai, M::mistral});
    EXPECT_EQ(optimizeImagePrompt(optimizer, "  a beach  ", true),
              "aspect ratio 16:9, style photo, location beach, palm trees, waves, extra note calm");
    ASSERT_EQ(models.asked.size(), 1u);
    EXPECT_EQ(models.asked[0].prompt.prompt, "a beach");
    EXPECT_EQ(models.asked[0].prompt.maxTokens, 800);
    EXPECT_FLOAT_EQ(models.asked[0].prompt.temperature, 0.6f);
    EXPECT_TRUE(models.asked[0].jsonMode);
    EXPECT_TRUE(logs.contains("[Pollinations] Prompt template generated with "));
}

TEST_F(PromptOptimizersTest, TemplateRepliesThatDoNotRenderComeBackAsJSON) {
    struct Case {
        const char* reply;
        const char* expected;
    };
    const Case cases[] = {
        // one known section only: compact JSON, not rendered
        {"{ \"subject\" : {\"age\": \"30\"} }", R"({"subject":{"age":"30"}})"},
        // read through a fence and re-serialised
        {"Here:\n```json\n{\"meta\": {\"style\": \"ink\"}, \"scene\": {\"time\": 7}}\n```", "style ink, time 7"},
        // looks like JSON but is not: the raw text itself
        {"  {not json}  ", "{not json}"},
        // sections with nothing to render
        {R"({"meta":{"style":""},"scene":{"x":false}})", R"({"meta":{"style":""},"scene":{"x":false}})"},
    };
    for (const Case& c : cases) {
        models.outcomes = {c.reply};
        EXPECT_EQ(optimizeImagePrompt(models.optimizer({M::openai}), "cat", true), c.expected) << c.reply;
    }
}

TEST_F(PromptOptimizersTest, FallsBackToThePlainOptimiserThenToTheRequest) {
    // template: a failure and a rejected reply; plain: an empty reply, then an answer
    models.outcomes = {std::nullopt, "no json here", "   ", "  A cute cat, soft light  "};
    EXPECT_EQ(optimizeImagePrompt(models.optimizer({M::openai, M::mistral}), " cat ", true), "A cute cat, soft light");
    ASSERT_EQ(models.asked.size(), 4u);
    EXPECT_EQ(models.asked[2].prompt.maxTokens, 200);
    EXPECT_FALSE(models.asked[2].jsonMode);
    EXPECT_TRUE(models.asked[2].prompt.systemPrompt.ends_with("\n6. 禁止NSFW/裸体/色情内容"));
    EXPECT_TRUE(logs.contains("[Pollinations] Prompt template generation failed with "));
    EXPECT_TRUE(logs.contains("[Pollinations] Prompt template returned empty or invalid JSON with "));
    EXPECT_TRUE(logs.contains("[Pollinations] Prompt optimization returned empty with "));

    models.asked.clear();
    EXPECT_EQ(optimizeImagePrompt(models.optimizer({M::openai}), " cat ", true), "cat");
    EXPECT_EQ(models.asked.size(), 2u);
    EXPECT_EQ(optimizeImagePrompt(models.optimizer({}), " cat ", true), "cat");
    EXPECT_EQ(models.asked.size(), 2u);
}

TEST_F(PromptOptimizersTest, EditPromptIsCollapsedToOneLine) {
    models.outcomes = {std::nullopt, "  Make the sky\n  purple,\tkeep the dog  "};
    EXPECT_EQ(optimizeEditPrompt(models.optimizer({M::openai, M::mistral}), "sky purple", false),
              "Make the sky purple, keep the dog");
    EXPECT_EQ(models.asked[1].prompt.maxTokens, 120);
    EXPECT_FALSE(models.asked[1].prompt.systemPrompt.ends_with("NSFW elements."));
    EXPECT_EQ(optimizeEditPrompt(models.optimizer({M::openai}), "  sky purple ", true), "sky purple");
}

TEST(PromptArchitect, SystemPromptShowsTheSchema) {
    const std::string prompt = promptArchitectSystemPrompt(true);
    EXPECT_TRUE(prompt.starts_with("You are an image prompt architect."));
    EXPECT_NE(prompt.find("Schema (replace placeholders with real values):\n{\n  \"meta\": {\n"
                          "    \"aspect_ratio\": \"<...>\",\n"),
              std::string::npos);
    EXPECT_NE(prompt.find("      \"arms\": {\n        \"one_hand\": \"<...>\",\n        \"other_hand\": \"<...>\"\n"
                          "      }\n    },\n    \"outfit\""),
              std::string::npos);
    EXPECT_TRUE(prompt.ends_with("  \"aesthetic_intent\": [\"<...>\"]\n}\n"
                                 "- Do not include nudity, sexual content, or NSFW elements."));
    EXPECT_TRUE(promptArchitectSystemPrompt(false).ends_with("\"aesthetic_intent\": [\"<...>\"]\n}"));
}

TEST(CleanImagePrompt, KeepsTheSubject) {
    const std::pair<const char*, const char*> cases[] = {
        {"请帮我画一张一只猫", "一只猫"},
        {"Please draw a Cat, cute!", "cat cute"},
        {"Create an image of a dog", "a dog"},
        {"huatu", "tu"},
        {"make", "make"},
        {"  sunset over hills ", "sunset over hills"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(cleanImagePrompt(input), expected) << input;
}

TEST(TemplateFlattening, ReadsEveryValueKind) {
    const OrderedJson value = OrderedJson::parse(R"({"a_b":" x ","n":1.5,"list":[" y ",2,null,{"c":"z"}],"t":true})");
    EXPECT_EQ(flattenPromptTemplateValue(value, "ignored"),
              (std::vector<std::string>{"a b x", "n 1.5", "y", "2", "c z"}));
    EXPECT_FALSE(hasPromptTemplateSections(OrderedJson::parse(R"({"subject":{}})")));
    EXPECT_TRUE(hasPromptTemplateSections(OrderedJson::parse(R"({"subject":{},"meta":1})")));
}

}  // namespace
}  // namespace corvanta
