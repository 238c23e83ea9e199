#include "Providers/ImageRequestDetection.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

struct DetectionCase {
    const char* text;
    bool expected;
};

class BuiltInDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(BuiltInDetection, FollowsTheKeywordRules) {
    EXPECT_EQ(isImageGenerationRequest(GetParam().text, std::nullopt), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltInDetection,
    ::testing::Values(DetectionCase{"画一只猫", true}, DetectionCase{"please sketch a fox", true},
                      DetectionCase{"hua yi zhi mao", true}, DetectionCase{"make a poster for the fair", true},
                      DetectionCase{"make a plan for the fair", false}, DetectionCase{"生成一张海报", true},
                      DetectionCase{"生成一份报告", false}, DetectionCase{"shengcheng tupian", true},
                      DetectionCase{"shengcheng", false}, DetectionCase{"shengcheng yige mao", true},
                      DetectionCase{"Render the LOGO", true}, DetectionCase{"what time is it", false}));

TEST(CustomImageKeywords, ReplaceTheBuiltInTables) {
    EXPECT_FALSE(isImageGenerationRequest("画一只猫", std::vector<std::string>{}));
    EXPECT_TRUE(isImageGenerationRequest("PAINT me a dog", std::vector<std::string>{"  ", "Paint"}));
    EXPECT_TRUE(isImageGenerationRequest("帮我画画", std::vector<std::string>{"画画"}));
    EXPECT_FALSE(isImageGenerationRequest("   ", std::vector<std::string>{"a", " "}));
    EXPECT_FALSE(isImageGenerationRequest("draw a cat", std::vector<std::string>{"paint"}));
}

TEST(PromptLanguage, CountsIdeographsAgainstLetters) {
    EXPECT_EQ(detectPromptLanguage(""), std::nullopt);
    EXPECT_EQ(detectPromptLanguage("123 !?"), std::nullopt);
    EXPECT_EQ(detectPromptLanguage("a猫"), "mixed");
    EXPECT_EQ(detectPromptLanguage("猫猫 a"), "mixed");
    EXPECT_EQ(detectPromptLanguage("猫狗鸟 a"), "zh");
    EXPECT_EQ(detectPromptLanguage("cat 猫"), "en");
    EXPECT_EQ(detectPromptLanguage("「」ひらがな"), std::nullopt);
}

TEST(SafeImagePrompt, AppendsTheSuffixOnce) {
    const std::string safe = safeImagePrompt("  a red fox  ");
    EXPECT_EQ(safe, "a red fox, safe, no nudity, no sexual content");
    EXPECT_EQ(safeImagePrompt(safe), safe);
    EXPECT_EQ(safeImagePrompt("   "), "   ");
    EXPECT_EQ(safeImagePrompt(" NSFW art "), "NSFW art");
}

TEST(MultipartField, WritesBoundaryDispositionAndValue) {
    std::string body = "x";
    appendMultipartField("prompt", "a cat", "B-1", body);
    EXPECT_EQ(body, "x--B-1\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\na cat\r\n");
    std::string hostile;
    appendMultipartField("a\"\r\nb", "v", "B", hostile);
    EXPECT_EQ(hostile, "--B\r\nContent-Disposition: form-data; name=\"a%22%0D%0Ab\"\r\n\r\nv\r\n");
}

TEST(ImageQuality, MapsTheKnownWords) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"hd", "high"},   {"HIGH", "high"},   {" HD ", "high"},    {"medium", "standard"},
        {"low", "standard"}, {"Standard", "standard"}, {"", std::nullopt}, {"auto", std::nullopt},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(mapImageQuality(word), expected) << word;
}

}  // namespace
}  // namespace corvanta
