#include "Foundation/ImageKit.h"
#include "Providers/ChatPayload.h"
#include "Providers/PollinationsError.h"
#include "Providers/PromptText.h"
#include "Providers/ReplyReaders.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

Json json(const char* text) { return parseJson(text).value(); }

TEST(PollinationsErrorTest, DescriptionsAreTheUserFacingTexts) {
    EXPECT_EQ(PollinationsError::apiError(401, "OpenAI API key not configured").description(),
              "API error (401): OpenAI API key not configured");
    EXPECT_EQ(PollinationsError::parseError("Invalid response format").description(),
              "Parse error: Invalid response format");
    EXPECT_EQ(PollinationsError::imageGenerationFailed(429).description(), "Image generation failed with status 429");
    EXPECT_EQ(PollinationsError::configurationMissing("OpenRouter model is required").description(),
              "OpenRouter model is required");
    EXPECT_EQ(PollinationsError::requestTimedOut().description(), "Request timed out");
    EXPECT_EQ(PollinationsError::allModelsFailed().description(), "All models failed to process request");
    EXPECT_STREQ(PollinationsError::invalidResponse().what(), "Invalid response from server");
}

TEST(ReplyReadersTest, MessageContentReaders) {
    struct Case {
        const char* content;  // nullptr: no content member
        std::optional<std::string> message;
        std::optional<std::string> glm;
    };
    const Case cases[] = {
        {R"("")", "", ""},
        {R"("as is ")", "as is ", "as is "},
        {R"([{"type":"text","text":"hal"},{"image":1},{"text":"lo"}])", "hallo", "hallo"},
        {R"([{"text":5,"content":"from content"}])", "from content", "from content"},
        {R"([{"value":"v"}])", "v", std::nullopt},
        {R"([7, {"text":"mixed"}])", "mixed", "mixed"},
        {R"([])", std::nullopt, std::nullopt},
        {R"({"text":"object"})", std::nullopt, std::nullopt},
        {R"(42)", std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Json> value = c.content ? std::optional<Json>(json(c.content)) : std::nullopt;
        const Json* pointer = value ? &*value : nullptr;
        EXPECT_EQ(extractMessageContent(pointer), c.message) << (c.content ? c.content : "<none>");
        EXPECT_EQ(extractGLMContent(pointer), c.glm) << (c.content ? c.content : "<none>");
    }
}

TEST(ReplyReadersTest, GeminiText) {
    struct Case {
        const char* reply;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {R"({"candidates":[{"content":{"parts":[{"text":"a"},{"inline":1},{"text":"b"}]}}]})", "ab"},
        {R"({"candidates":[{"content":{"parts":[]}, "output":"out"},{"content":{"parts":[{"text":"x"}]}}]})", "out"},
        {R"({"candidates":[{"content":{"text":"content text"}}]})", "content text"},
        {R"({"candidates":[{"finishReason":"SAFETY"},{"content":{"parts":[{"text":"second"}]}}]})", "second"},
        {R"({"text":"top"})", "top"},
        {R"({"candidates":[{"content":{"parts":[{"text":""}]}}]})", ""},
        {R"({"candidates":[{"content":{}}]})", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(extractGeminiText(json(c.reply)), c.text) << c.reply;
}

// Thousands of parts, which were joined by copying the text read so far once per part.
TEST(ReplyReadersTest, ManyPartsAreJoinedInOrder) {
    constexpr int kParts = 20'000;
    Json message = Json::array();
    Json gemini = Json::array();
    std::string expected;
    for (int index = 0; index < kParts; ++index) {
        const std::string text = std::to_string(index) + std::string(45, 'x');
        message.push_back(Json{{"type", "text"}, {"text", text}});
        gemini.push_back(Json{{"text", text}});
        expected += text;
    }
    message.push_back(Json{{"type", "image"}});  // a part without text adds nothing
    EXPECT_EQ(extractMessageContent(&message), expected);
    EXPECT_EQ(extractGLMContent(&message), expected);
    const Json reply{{"candidates", Json::array({Json{{"content", Json{{"parts", gemini}}}}})}};
    EXPECT_EQ(extractGeminiText(reply), expected);
}

TEST(ReplyReadersTest, NoImageUnderstanding) {
    for (const char* reply : {"Sorry, I CANNOT see images.", "As a Text-Based model I ...", "I can't view that",
                              "抱歉，我无法查看图片。", "  unable to view images  "}) {
        EXPECT_TRUE(indicatesNoImageUnderstanding(reply)) << reply;
    }
    for (const char* reply : {"", " \n ", "The image shows a cat.", "I can view it fine", "I can\u2019t view"}) {
        EXPECT_FALSE(indicatesNoImageUnderstanding(reply)) << reply;
    }
}

TEST(ReplyReadersTest, ImageMimeTypeAndDataURL) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::string png = encodePng(image).value();
    EXPECT_EQ(imageMimeType(png), "image/png");
    EXPECT_EQ(imageMimeType(encodeJpeg(image, 0.8).value()), "image/jpeg");
    EXPECT_EQ(imageMimeType("plain text"), "image/jpeg");
    EXPECT_EQ(imageMimeType(""), "image/jpeg");
    EXPECT_EQ(providers::imageDataURL("\x89PNG\r\n\x1a\n"), "data:image/png;base64,iVBORw0KGgo=");
}

TEST(PromptTextTest, WordTokensSplitAtEverythingButLettersMarksAndDigits) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(wordTokens("Draw a cat, please!"), (Words{"Draw", "a", "cat", "please"}));
    EXPECT_EQ(wordTokens("画一只猫 in 4K"), (Words{"画一只猫", "in", "4K"}));
    EXPECT_EQ(wordTokens("café-noir"), (Words{"café", "noir"}));
    EXPECT_TRUE(wordTokens(" ,.; ").empty());
}

TEST(PromptTextTest, StripLeadingPrefixesInPasses) {
    const std::vector<std::string> prefixes{"请", "帮我"};
    EXPECT_EQ(stripLeadingPrefixes("请 帮我 画一只猫", prefixes), "画一只猫");
    EXPECT_EQ(stripLeadingPrefixes("帮我 请 画一只猫", prefixes), "画一只猫");  // second pass
    EXPECT_EQ(stripLeadingPrefixes("  画一只猫 ", prefixes), "  画一只猫 ");        // untouched, untrimmed
    EXPECT_EQ(stripLeadingPrefixes("帮我", {}), "帮我");
    // A prefix that would split a character does not match.
    EXPECT_EQ(stripLeadingPrefixes("e\u0301clair", {"e"}), "e\u0301clair");
}

TEST(PromptTextTest, RemoveImageActionWords) {
    const std::vector<std::string> english{"draw", "generate", "image", "a"};
    const std::vector<std::string> pinyin{"hua", "huaxiang", "shengcheng"};
    EXPECT_EQ(removeImageActionWords("Draw a red FOX, please!", english, pinyin), "red fox please");
    EXPECT_EQ(removeImageActionWords("huaxiang maomi", english, pinyin), "xiang maomi");  // shorter entry first
    EXPECT_EQ(removeImageActionWords("Draw a image", english, pinyin), "Draw a image");   // nothing survives
    EXPECT_EQ(removeImageActionWords("draw 一只猫", english, pinyin), "draw 一只猫");      // CJK untouched
    EXPECT_EQ(removeImageActionWords("!!!", english, pinyin), "!!!");
}

}  // namespace
}  // namespace corvanta
