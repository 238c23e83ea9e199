#include "AI/AgenticOutput.h"
#include "AI/ReplyCleanup.h"
#include "Foundation/Regex.h"
#include "Foundation/Text.h"
#include "Providers/ModelReplyJSON.h"
#include "Providers/TextHelpers.h"
#include "support/PieceTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvanta {
namespace {

TEST(ModelReplyJSON, CodeFenceBodies) {
    EXPECT_EQ(extractCodeFence("say ```json\n{\"a\":1}\n``` done"), "{\"a\":1}");
    EXPECT_EQ(extractCodeFence("```JSON\n{}\n```"), "JSON\n{}");
    EXPECT_EQ(extractCodeFence("```json```"), "");
    EXPECT_EQ(extractCodeFence("```python\nx\n```"), "python\nx");
    EXPECT_FALSE(extractCodeFence("```json\n{\"a\":1}"));
    EXPECT_FALSE(extractCodeFence("no fence"));
}

TEST(ModelReplyJSON, SpansFromFirstOpeningToLastClosing) {
    EXPECT_EQ(extractJSONSpan("x {a} y {b} z"), "{a} y {b}");
    EXPECT_EQ(extractJSONSpan("[1, [2]] tail", '[', ']'), "[1, [2]]");
    EXPECT_FALSE(extractJSONSpan("} before {"));
    EXPECT_FALSE(extractJSONSpan("{ open only"));
}

TEST(ModelReplyJSON, TypedReadersUnwrapJSONStrings) {
    const auto object = parseJSONDictionaryValue(R"("{\"a\":\"b\"}")");
    ASSERT_TRUE(object);
    EXPECT_EQ((*object)["a"], "b");
    EXPECT_TRUE(parseJSONArrayValue("[1,2]"));
    EXPECT_FALSE(parseJSONArrayValue(R"({"a":1})"));
    EXPECT_FALSE(parseJSONDictionaryValue("[1]"));
    EXPECT_FALSE(parseJSONDictionaryValue("not json"));
    EXPECT_TRUE(parseJSONObject(R"("\"{}\"")"));
    EXPECT_FALSE(parseJSONObject("42"));
}

TEST(ModelReplyJSON, CandidatesTryWholeTextFenceThenSpan) {
    const auto fromProse = parseJSONCandidates("Here you go: {\"k\": 2} hope it helps", parseJSONDictionaryValue);
    ASSERT_TRUE(fromProse);
    EXPECT_EQ((*fromProse)["k"], 2);
    const auto fromFence = parseJSONCandidates("```json\n{\"k\": 3}\n```", parseJSONDictionaryValue);
    ASSERT_TRUE(fromFence);
    EXPECT_EQ((*fromFence)["k"], 3);
    EXPECT_FALSE(parseJSONCandidates("nothing here", parseJSONDictionaryValue));
}

TEST(ModelReplyJSON, TrimmedNonEmptyStringAndToolArguments) {
    const Json text = "  hi  ";
    const Json blank = "   ";
    const Json number = 3;
    EXPECT_EQ(trimmedNonEmptyString(&text), "hi");
    EXPECT_FALSE(trimmedNonEmptyString(&blank));
    EXPECT_FALSE(trimmedNonEmptyString(&number));
    EXPECT_FALSE(trimmedNonEmptyString(nullptr));

    const Json object = {{"prompt", " "}, {"text", " a cat "}, {"query", "q"}};
    EXPECT_EQ(toolCallArgumentText(&object), "a cat");
    const Json encoded = R"({"query":" dogs "})";
    EXPECT_EQ(toolCallArgumentText(&encoded), "dogs");
    const Json encodedWithoutArgument = R"({"other":"x"})";
    EXPECT_FALSE(toolCallArgumentText(&encodedWithoutArgument));
    const Json plain = " sunset ";
    EXPECT_EQ(toolCallArgumentText(&plain), "sunset");
    EXPECT_FALSE(toolCallArgumentText(&number));
}

TEST(ReplyCleanup, FirstMatchGroupsSkipsNonParticipatingGroups) {
    EXPECT_EQ(firstMatchGroups("(a)(x)?(b)", "zab"), (std::vector<std::string>{"ab", "a", "b"}));
    EXPECT_FALSE(firstMatchGroups("(unclosed", "text"));
    EXPECT_FALSE(firstMatchGroups("q", "text"));
}

TEST(ReplyCleanup, ImagePromptLabelLines) {
    struct Case {
        const char* line;
        bool label;
    };
    const Case cases[] = {
        {"Image prompt:", true},        {"- image prompt:", true}, {"2) Image Prompt:", true},
        {"图片提示词：", true},         {"## Picture", true},      {"Prompt for the image", true},
        {"提示词（画面）", true},       {"image of a cat", false}, {"Prompt: be brief", false},
        {"   ", false},                 {"Photo：a beach", true},
    };
    for (const Case& c : cases) EXPECT_EQ(isImagePromptLabelLine(c.line), c.label) << c.line;
}

TEST(ReplyCleanup, TrailingImagePromptSection) {
    EXPECT_EQ(trimTrailingImagePromptSection("Answer text.\n\nImage prompt:\nA red fox in snow"), "Answer text.");
    EXPECT_FALSE(trimTrailingImagePromptSection("Image prompt:\nA red fox"));
    EXPECT_EQ(cleanReply("Image prompt:\nA red fox", std::nullopt), "Image prompt:\nA red fox");
    EXPECT_FALSE(trimTrailingImagePromptSection("Answer\nImage prompt:\n  "));
    EXPECT_FALSE(trimTrailingImagePromptSection("one line"));
}

TEST(ReplyCleanup, InlineImagePromptLabel) {
    EXPECT_EQ(trimInlineImagePromptLabel("Here is the answer. Image prompt: a cat on a sofa"), "Here is the answer.");
    const std::string longPrompt(301, 'x');
    EXPECT_FALSE(trimInlineImagePromptLabel("Answer. Image: " + longPrompt));
    EXPECT_EQ(trimInlineImagePromptLabel("Answer. Image: " + longPrompt + "\nmore"), "Answer.");
    EXPECT_FALSE(trimInlineImagePromptLabel("Image: a cat"));
    EXPECT_FALSE(trimInlineImagePromptLabel("Answer. Image:   "));
}

TEST(ReplyCleanup, MarkdownStripping) {
    EXPECT_EQ(stripMarkdownFormatting("# Title\n> quoted\n* item\n- keep\n1. keep"), "Title\nquoted\nitem\n- keep\n1. keep");
    EXPECT_EQ(stripMarkdownFormatting("**bold** *it* __u__ _e_ ~~s~~ `code`"), "bold it u e s code");
    EXPECT_EQ(stripMarkdownFormatting("see [docs](https://x.y/z)"), "see docs (https://x.y/z)");
    EXPECT_EQ(stripMarkdownFormatting("```\nblock\n```"), "\nblock\n");
}

// The stripping as the regular expressions that define it; ICU backtracks on some of them, which
// is fine for the short texts they are compared on here.
std::string strippedByPatterns(std::string_view markdown) {
    static const std::vector<std::pair<text::Regex, std::string>> steps = [] {
        std::vector<std::pair<text::Regex, std::string>> list;
        for (const auto& [pattern, replacement] : std::vector<std::pair<const char*, const char*>>{
                 {R"(`([^`]+)`)", "$1"},
                 {R"(\[([^\]]+)\]\(([^)]+)\))", "$1 ($2)"},
                 {R"(\*\*([^\n*]+)\*\*)", "$1"},
                 {R"(\*([^\n*]+)\*)", "$1"},
                 {R"(__([^\n_]+)__)", "$1"},
                 {R"(_([^\n_]+)_)", "$1"},
                 {R"(~~([^\n~]+)~~)", "$1"},
                 {R"((?m)^\s*#{1,6}\s+)", ""},
                 {R"((?m)^\s*>\s+)", ""},
                 {R"((?m)^\s*\*\s+)", ""},
             }) {
            list.emplace_back(text::Regex::compile(pattern), replacement);
        }
        return list;
    }();
    std::string result = text::replacingAll(std::string(markdown), "```", "");
    for (const auto& [pattern, replacement] : steps) result = pattern.replaceAll(result, replacement);
    return result;
}

// Short texts from the pieces of links, emphasis, line-start markers, blanks and line breaks.
TEST(ReplyCleanup, MarkdownStrippingAsTheDefiningPatterns) {
    const std::vector<std::string> pieces = {
        "a", "b", " ", "\t", "\u3000", "\n", "\r", "\r\n", "\v", "\u2028", "\u0085", "#", "##", ">", "*", "_",
        "~", "`", "[", "]", "(", ")", "x", "é", "\xFF",
    };
    for (const std::string& markdown : testing::textsFromPieces(pieces, 10'000)) {
        ASSERT_EQ(stripMarkdownFormatting(markdown), strippedByPatterns(markdown)) << '"' << markdown << '"';
    }
}

// Long runs of blank lines and of unclosed link brackets, from every one of which the patterns that
// stripped them once searched to the end of the run.
TEST(ReplyCleanup, MarkdownStrippingReadsLongRunsOnce) {
    const std::string blankLines(100'000, '\n');
    EXPECT_EQ(stripMarkdownFormatting(blankLines + "x"), blankLines + "x");
    EXPECT_EQ(stripMarkdownFormatting("a" + blankLines + "# Title"), "a\nTitle");  // from the first line start
    std::string brackets(100'000, '[');
    EXPECT_EQ(stripMarkdownFormatting(brackets + "[docs](x)"), brackets + "docs (x)");
    std::string openLinks;
    for (int index = 0; index < 20'000; ++index) openLinks += "[a](";
    EXPECT_EQ(stripMarkdownFormatting(openLinks + "b"), openLinks + "b");
}

TEST(ReplyCleanup, CleanReplyKeepsCodeFormats) {
    const std::string reply = "  # Head\n`x` **y**  ";
    EXPECT_EQ(cleanReply(reply, std::string(" Code ")), "# Head\n`x` **y**");
    EXPECT_EQ(cleanReply(reply, std::string("paragraph")), "Head\nx y");
    EXPECT_EQ(cleanReply(reply, std::nullopt), "Head\nx y");
    EXPECT_EQ(cleanReply("  \n ", std::nullopt), "  \n ");
}

TEST(ReplyCleanup, ToolCallUnwrapping) {
    EXPECT_EQ(unwrapToolCallReply(R"({"action":"dalle.text2im","action_input":"{\"prompt\":\" a fox \"}"})"), "a fox");
    EXPECT_EQ(unwrapToolCallReply(R"(Sure! {"tool":"draw","arguments":{"text":"moon"}})"), "moon");
    EXPECT_EQ(unwrapToolCallReply(R"({"name":"Image","prompt":"sea"})"), "sea");
    EXPECT_FALSE(unwrapToolCallReply(R"({"action":"search","action_input":"cats"})"));
    EXPECT_FALSE(unwrapToolCallReply("{}"));
    EXPECT_FALSE(unwrapToolCallReply("plain answer"));
    EXPECT_FALSE(isImageToolName("imagery"));
}

TEST(TextHelpers, ScriptAndPhraseTests) {
    EXPECT_TRUE(containsLatinLetter("123 a"));
    EXPECT_FALSE(containsLatinLetter("ÄÖ 123"));
    EXPECT_TRUE(containsCJK("abc 丽"));  // U+4E3D
    EXPECT_TRUE(containsCJK("\xEF\xA4\x80"));  // U+F900
    EXPECT_FALSE(containsCJK("かな"));
    EXPECT_EQ(dominantScript("中文字ab"), 0);
    EXPECT_EQ(dominantScript("中文ab"), 2);
    EXPECT_EQ(dominantScript("12 ,."), 3);
    EXPECT_EQ(dominantScript("abcde中文"), 1);
    EXPECT_EQ(collapseWhitespace("  a \n\t b\u3000c  "), "a b c");
    EXPECT_TRUE(containsAny("hello", {"x", "ell"}));
    EXPECT_FALSE(containsAny("hello", {}));
}

TEST(TextHelpers, ClarifyingQuestions) {
    EXPECT_TRUE(isClarifyingQuestion("  Could you provide more details  "));
    EXPECT_TRUE(isClarifyingQuestion("请告诉我主题"));
    EXPECT_FALSE(isClarifyingQuestion("The meeting is at noon."));
    EXPECT_FALSE(isClarifyingQuestion("   "));
    const std::string padding(300, 'x');
    EXPECT_FALSE(isClarifyingQuestion("Let me know. " + padding));
    EXPECT_TRUE(isClarifyingQuestion("Let me know? " + padding));
    EXPECT_TRUE(isClarifyingQuestion("请问" + padding + "？"));
}

TEST(TextHelpers, ImageFileExtension) {
    EXPECT_EQ(imageFileExtension(std::string("\x89PNG\r\n\x1a\n", 8) + "rest"), "png");
    EXPECT_EQ(imageFileExtension("not an image"), "jpg");
}

TEST(AgenticOutput, ImageWinsOverText) {
    EXPECT_EQ(agenticOutputs(GenerationResult{"t", "img", std::nullopt}).size(), 1u);
    EXPECT_EQ(agenticOutputs(GenerationResult{"t", "img", std::nullopt}).front().kind, AgenticOutputKind::image);
    const auto text = agenticOutputs(GenerationResult{"t", std::nullopt, std::nullopt});
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text.front().text, "t");
    EXPECT_TRUE(agenticOutputs(GenerationResult{}).empty());
}

}  // namespace
}  // namespace corvanta
