#include "AI/PromptBuilder.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

OutputContract rangeContract(int lower, int upper) {
    OutputContract contract;
    contract.lengthRange = LengthRange{lower, upper};
    return contract;
}

CapturedContext withScreenshot() {
    CapturedContext context;
    context.screenshotData = "jpeg";
    return context;
}

TEST(PromptBuilder, StyleParametersFromContract) {
    EXPECT_EQ(makeStyleParameters(rangeContract(10, 80)).length, "short");
    EXPECT_EQ(makeStyleParameters(rangeContract(1, 81)).length, "medium");
    EXPECT_EQ(makeStyleParameters(rangeContract(50, 1000)).length, "long");
    OutputContract code;
    code.format = "code";
    const StyleParameters style = makeStyleParameters(code);
    EXPECT_EQ(style.format, "code");
    EXPECT_FALSE(style.tone || style.length || style.language);
    EXPECT_FALSE(makeStyleParameters(std::nullopt).format);
}

TEST(PromptBuilder, EditIntentWithBuiltInLists) {
    const std::nullopt_t none = std::nullopt;
    EXPECT_TRUE(detectImageIntent("please remove the background", none, none));
    EXPECT_FALSE(detectImageIntent("change the plan", none, none));
    EXPECT_TRUE(detectImageIntent("change the plan", withScreenshot(), none));
    EXPECT_TRUE(detectImageIntent("change the photo colours", none, none));
    EXPECT_FALSE(detectImageIntent("write a poem", withScreenshot(), none));
    EXPECT_TRUE(detectImageIntent("把天空改成蓝色", none, none));
    EXPECT_FALSE(detectImageIntent("P图", none, none));
    EXPECT_FALSE(detectImageIntent("   ", withScreenshot(), none));
}

TEST(PromptBuilder, EditIntentWithCustomTriggers) {
    const std::vector<std::string> triggers{"  Fix It ", "改一下", " "};
    EXPECT_TRUE(detectImageIntent("please fix it now", withScreenshot(), triggers));
    EXPECT_FALSE(detectImageIntent("please fix it now", std::nullopt, triggers));
    EXPECT_FALSE(detectImageIntent("remove the background", withScreenshot(), std::vector<std::string>{}));
    EXPECT_TRUE(matchesCustomKeywords("帮我改一下", triggers));
    EXPECT_FALSE(matchesCustomKeywords("hello", triggers));
}

TEST(PromptBuilder, ContextBlockLines) {
    CapturedContext context;
    context.appName = "Mail";
    context.windowTitle = "";
    context.selection = "hello";
    EXPECT_EQ(buildContextBlock(context, "reply"), "App: Mail\nWindow: \nSelected Text: hello");
    EXPECT_EQ(buildContextBlock(context, "hello"), "App: Mail\nWindow: ");
    EXPECT_FALSE(buildContextBlock(CapturedContext{}, "x"));
    EXPECT_FALSE(buildContextBlock(std::nullopt, "x"));
}

TEST(PromptBuilder, OutputContractLines) {
    OutputContract contract = rangeContract(50, 1000);
    contract.requiredFields = std::vector<std::string>{"greeting", "body"};
    contract.prohibitedTerms = std::vector<std::string>{};
    contract.tone = "professional";
    contract.format = "paragraph";
    EXPECT_EQ(buildOutputContract(contract),
              (std::vector<std::string>{"Required fields: greeting, body", "Length: 50-1000 chars",
                                        "Tone: professional", "Format: paragraph"}));
}

TEST(PromptBuilder, SystemPromptShapes) {
    SceneCandidate scene;
    scene.sceneName = "邮件回复";
    scene.config.outputContract.tone = "professional";

    const std::string plain = buildSystemPrompt(scene, {"terse", std::nullopt, "  ", " warm ", std::nullopt}, true);
    EXPECT_EQ(plain, defaultSystemPromptText() + "\nUser Style:\nterse\nUser Voice:\nwarm\nScene: 邮件回复.\n"
                                                 "Output Contract:\nTone: professional");
    EXPECT_EQ(buildSystemPrompt(scene, {}, false), defaultSystemPromptText());

    const PersonaOptions persona{"terse", " casual ", " You are Ann. ", std::nullopt, std::nullopt};
    EXPECT_EQ(buildSystemPrompt(scene, persona, false), "Language Style:\ncasual\nClone System Prompt:\nYou are Ann.");
    EXPECT_EQ(buildSystemPrompt(std::nullopt, persona, true),
              personaSystemPromptText() +
                  "\nUser Style:\nterse\nLanguage Style:\ncasual\nClone System Prompt:\nYou are Ann.");

    const PersonaOptions base{std::nullopt, "casual", std::nullopt, std::nullopt, " Base. "};
    EXPECT_EQ(buildSystemPrompt(scene, base, false), "Base.\nLanguage Style:\ncasual");

    const std::string& text = defaultSystemPromptText();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    EXPECT_NE(text.find(R"(Do not add any preface like "Sure", "当然可以", "好的", "以下是...", or "Here is..."; start)"),
              std::string::npos);
    EXPECT_EQ(std::count(personaSystemPromptText().begin(), personaSystemPromptText().end(), '\n'), 10);
}

}  // namespace
}  // namespace corvanta
