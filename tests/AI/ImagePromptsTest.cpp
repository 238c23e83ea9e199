#include "AI/ImagePrompts.h"
#include "AgenticTestSupport.h"
#include "Providers/GatewayFixture.h"
#include "Providers/ImageRequestDetection.h"
#include "Providers/PromptOptimizers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

using Strings = std::vector<std::string>;

TEST(ImageCount, DigitsAndChineseNumerals) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"3 images of a cat", 3},
        {"make 3张", 3},
        {"画三张图", 3},
        {"十二张海报", 12},
        {"二十幅", 20},
        {"两张", 2},
        {"十张", 10},
        {"二十五张", 25},
        {"九十九个版本", 99},
        {"写一个故事", 1},
        {"99 variations", 99},
        {"100 images", 0},
        {"2 Options please", 2},
        {"a cat on a mat", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(detectImageCount(c.text), c.expected) << c.text.value_or("(none)");

    struct NumeralCase {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const NumeralCase numerals[] = {
        {"十", 10}, {"七", 7}, {"十三", 13}, {"十x", 10}, {"三十", 30}, {"三十五", 35}, {"x十二", 12},
        {"二五", 25}, {"二x", std::nullopt}, {"", std::nullopt}, {"x", std::nullopt},
    };
    for (const NumeralCase& c : numerals) EXPECT_EQ(chineseNumeralValue(c.text), c.expected) << c.text;
}

TEST(ImagePromptText, ExplicitPrompts) {
    EXPECT_EQ(extractExplicitImagePrompt(std::string(R"(Draw this: "a lighthouse at dusk, oil paint" please)")),
              "a lighthouse at dusk, oil paint");
    EXPECT_EQ(extractExplicitImagePrompt(std::string(R"(Draw "short one" now)")), std::nullopt);
    EXPECT_EQ(extractExplicitImagePrompt(std::string("画：“一只在雪地里奔跑的橘色小狐狸，水彩风格”")),
              "一只在雪地里奔跑的橘色小狐狸，水彩风格");
    EXPECT_EQ(extractQuotedPrompt(R"('a longer quoted prompt here' and "another even longer quoted prompt")"),
              "another even longer quoted prompt");
    EXPECT_EQ(extractQuotedPrompt(R"("twelve chars" and 'twelve chars')"), "twelve chars");
    EXPECT_EQ(extractQuotedPrompt(R"("short" and "a bit longer")"), "a bit longer");
    EXPECT_EQ(extractQuotedPrompt("““x” and “a longer text”"), "a longer text");
    // Opening marks that are never closed, each of which once started a search to the end.
    std::string unclosed;
    for (int index = 0; index < 100'000; ++index) unclosed += "“‘";
    EXPECT_EQ(extractQuotedPrompt(unclosed + R"( "a quoted prompt here")"), "a quoted prompt here");
    EXPECT_EQ(extractExplicitImagePrompt(std::string("Image prompt: a red fox in snow。Then more；x")),
              "a red fox in snow");
    EXPECT_EQ(extractExplicitImagePrompt(std::string("  ")), std::nullopt);

    // A label with a colon reaches across the line break.
    EXPECT_EQ(extractLabeledImagePrompt(std::string("Story text.\nImage prompt:\n  a fox at night; extra")),
              "a fox at night");
    // A label line without a colon takes the next non-blank line.
    EXPECT_EQ(extractLabeledImagePrompt(std::string("Story.\n- 图片提示词\n\n  “雪中的狐狸”  \nmore")), "雪中的狐狸");
    EXPECT_EQ(extractLabeledImagePrompt(std::string("Image prompt\n   \n")), std::nullopt);
    EXPECT_EQ(cleanExplicitPrompt("  \"'quoted'\"  "), "quoted");
    EXPECT_EQ(cleanExplicitPrompt(" ; rest"), std::nullopt);
}

TEST(ImagePromptText, VariantsAndLists) {
    EXPECT_EQ(fallbackPromptVariants("a fox", 3),
              (Strings{"a fox, alternate composition, wide shot", "a fox, close-up focus, shallow depth of field",
                       "a fox, soft lighting, airy mood"}));
    EXPECT_EQ(fallbackPromptVariants("一只狐狸", 2), (Strings{"一只狐狸, 不同构图，广角视角", "一只狐狸, 近景特写，浅景深"}));
    EXPECT_EQ(fallbackPromptVariants("", 6).back(), "alternate composition, wide shot");
    EXPECT_TRUE(fallbackPromptVariants("x", 0).empty());

    EXPECT_EQ(parsePromptList(R"({"prompts":["a", {"prompt":" b "}, 3, {"value":"c"}]})"), (Strings{"a", "b", "c"}));
    EXPECT_EQ(parsePromptList("Sure:\n```\n[\"x\", \"y\"]\n```"), (Strings{"x", "y"}));
    EXPECT_EQ(parsePromptList(R"(Here: ["one", "two"] ok)"), (Strings{"one", "two"}));
    EXPECT_EQ(parsePromptList(R"({"prompts":[], "variants":[{"text":"v"}]})"), (Strings{"v"}));
    EXPECT_EQ(parsePromptList(R"({"ideas":["x"]})"), (Strings{"x"}));  // the bracket span still reads
    EXPECT_EQ(parsePromptList(R"({"ideas":"x"})"), std::nullopt);
    EXPECT_EQ(parsePromptList("no list"), std::nullopt);

    EXPECT_EQ(uniquePrompts({" A  fox ", "a fox", "", "b"}), (Strings{"A fox", "b"}));

    EXPECT_EQ(stripSafetySuffix("a fox, safe, no nudity, no sexual content  "), "a fox");
    EXPECT_EQ(stripSafetySuffix("a fox, safe, no nudity, no sexual content, safe, no nudity, no sexual content"),
              "a fox, safe, no nudity, no sexual content");
    EXPECT_EQ(stripSafetySuffix(" plain "), "plain");

    AgenticAction action;
    action.type = AgenticActionType::image;
    action.intent = "画狐狸";
    action.prompt = "draw a fox";
    EXPECT_EQ(imageVariantUserPrompt("a fox", action, 3),
              "Base prompt:\na fox\nIntent: 画狐狸\nUser request:\ndraw a fox\nCount: 3");
    EXPECT_TRUE(imageVariantSystemPrompt(3).starts_with(
        "You are an image prompt generator. Create 3 distinct prompts based on the base prompt.\n"
        "Return JSON only: {\"prompts\":[\"...\"]}\n\nRules:\n"));
    EXPECT_TRUE(imageVariantSystemPrompt(3).ends_with("- Avoid quotes."));
}

class ImagePromptGatewayTest : public testing::GatewayFixture {
protected:
    ImagePromptGatewayTest() {
        action.type = AgenticActionType::image;
        action.intent = "draw";
        action.prompt = "draw a fox";
        action.imagePrompt = "a red kite";
    }

    AgenticAction action;
    const std::string safety{kSafetySuffix};
};

TEST_F(ImagePromptGatewayTest, BasePromptSources) {
    // An explicit prompt in the earlier text wins over a quoted one in the step prompt; no model.
    EXPECT_EQ(resolveImagePrompt(*service, action, R"(Draw "a quoted prompt here")",
                                 std::string("Story.\nImage prompt: a fox in snow。More"), true),
              "a fox in snow" + safety);
    EXPECT_EQ(resolveImagePrompt(*service, action, R"(Draw "a lighthouse at dusk, oil")", std::nullopt, true),
              "a lighthouse at dusk, oil" + safety);
    // Without enhancement: the step's image prompt, or with an earlier text the step prompt, cleaned.
    EXPECT_EQ(resolveImagePrompt(*service, action, "Please draw a cat", std::nullopt, false), "a red kite" + safety);
    EXPECT_EQ(resolveImagePrompt(*service, action, "draw a picture of a cat", std::string("Earlier story"), false),
              safeImagePrompt(cleanImagePrompt("draw a picture of a cat")));
    EXPECT_TRUE(server.requests().empty());

    // With enhancement the optimiser is given the earlier text; when it fails, that text is the base.
    server.on("POST", testing::kDefaultChatPath).reply(500, "text/plain", "down");
    EXPECT_EQ(resolveImagePrompt(*service, action, "draw it", std::string("  A fox story.  "), true),
              "A fox story." + safety);
    const auto requests = testing::requestsTo(server, testing::kDefaultChatPath);
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(testing::userPromptOf(requests.front()).find("A fox story."), std::string::npos);
}

TEST_F(ImagePromptGatewayTest, VariantsFromTheModelAreCompletedFromTheFallbacks) {
    server.on("POST", testing::kDefaultChatPath)
        .reply(200, "application/json", chatReply(R"({"prompts":["Fox A","fox   a"," Fox B "]})"));
    EXPECT_EQ(generateImagePromptVariants(*service, " a   fox ", action, 4, true),
              (Strings{"Fox A", "Fox B", "a fox, alternate composition, wide shot",
                       "a fox, close-up focus, shallow depth of field"}));
    const auto request = onlyRequest();
    EXPECT_EQ(testing::userPromptOf(request), imageVariantUserPrompt("a fox", action, 4));
    EXPECT_NE(request.body.find("Create 4 distinct prompts"), std::string::npos);

    server.clearRequests();
    EXPECT_EQ(generateImagePromptVariants(*service, " a   fox ", action, 1, true), Strings{"a fox"});
    EXPECT_EQ(generateImagePromptVariants(*service, "   ", action, 0, true), Strings{"   "});
    EXPECT_EQ(generateImagePromptVariants(*service, "a fox", action, 2, false), fallbackPromptVariants("a fox", 2));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ImagePromptGatewayTest, FailedVariantRequestGivesTheFallbacks) {
    server.on("POST", testing::kDefaultChatPath).reply(500, "text/plain", "down");
    EXPECT_EQ(generateImagePromptVariants(*service, "a fox", action, 3, true), fallbackPromptVariants("a fox", 3));
}

}  // namespace
}  // namespace corvanta
