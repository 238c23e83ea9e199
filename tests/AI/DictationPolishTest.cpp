#include "AI/DictationPolish.h"
#include "Foundation/Regex.h"
#include "support/PieceTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanta {
namespace {

TEST(DictationPolish, PromptText) {
    EXPECT_EQ(buildDictationPrompt(true, true, true, true),
              "You are a voice dictation post-processor.\nTasks:\n- Fix misrecognized words.\n"
              "- Fix obvious punctuation/spacing mistakes without reformatting.\n"
              "- Lightly polish wording for fluency and clarity.\nRules:\n- Output ONLY the revised transcript.\n"
              "- Keep the original language, tone, and meaning; never translate.\n"
              "- If the input contains CJK characters, the output must contain CJK characters.\n"
              "- Do not answer, explain, or ask questions.\n- Do not add new information or remove content.\n"
              "- Preserve existing line breaks; do not add new paragraphs or lists.\n"
              "- Plain text only (no labels, markdown, or quotes).\n"
              "- If no changes are needed, return the input verbatim.");
    const std::string wordsOnly = buildDictationPrompt(true, false, false, false);
    EXPECT_NE(wordsOnly.find("Tasks:\n- Fix misrecognized words.\n- Keep punctuation and line breaks unchanged.\nRules:"),
              std::string::npos);
    EXPECT_EQ(wordsOnly.find("CJK"), std::string::npos);
}

TEST(DictationPolish, TokenLimits) {
    EXPECT_EQ(dictationTokenLimit(std::string(50, 'a')), 256);
    EXPECT_EQ(dictationTokenLimit(std::string(300, 'a')), 600);
    EXPECT_EQ(dictationTokenLimit(std::string(2000, 'a')), 2048);
}

TEST(DictationPolish, RepliesThatAreKept) {
    struct Case {
        const char* reply;
        const char* input;
        bool fixPunctuation;
        const char* expected;
    };
    const Case cases[] = {
        {"Corrected: the meeting is at noon", "the meeting is at noon", false, "the meeting is at noon"},
        {"修正后的文本：\n我们明天开会", "我们明天开会", false, "我们明天开会"},
        {"- buy milk\n+ call mom", "buy milk call mom", false, "buy milk call mom"},
        {"one\ntwo\nthree", "one two three", false, "one two three"},
        {"a\nb\nc\nd\ne", "a\nb e c d", false, "a b c d e"},
        {"steps 1. open 2. close", "steps\n1. open 2. close", true, "steps\n1. open\n2. close"},
        {"steps 1. open 2. close", "steps\n1. open 2. close", false, "steps 1. open 2. close"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(finishDictationReply(c.reply, c.input, c.fixPunctuation), c.expected) << c.reply;
    }
}

TEST(DictationPolish, RepliesThatAreRejected) {
    struct Case {
        const char* reply;
        const char* input;
    };
    const Case cases[] = {
        {"Here is the meeting at noon", "the meeting at noon"},
        {"As an AI I cannot do that today", "do that today"},
        {"The meeting is at noon", "会议在中午"},
        {"会议在中午", "the meeting is at noon"},
        {"Could you provide more details", "the meeting is at noon"},
        {"completely different words here now", "alpha beta gamma delta epsilon zeta"},
    };
    for (const Case& c : cases) EXPECT_EQ(finishDictationReply(c.reply, c.input, false), c.input) << c.reply;
    EXPECT_EQ(finishDictationReply("Here is: the meeting at noon", "the meeting at noon", false), "the meeting at noon");
    EXPECT_FALSE(isLowOverlapReply("x", "one two three four five"));
}

// Runs of white space become one space where they hold a line feed, as the pattern
// "\s*\n+\s*" replaced by " " does it.
TEST(DictationPolish, LineBreakRunsBecomeSpacesAsThePatternDoes) {
    static const auto pattern = text::Regex::compile(R"(\s*\n+\s*)");
    const std::vector<std::string> pieces = {"a", "b", " ", "\t", "\u3000", "\n", "\r", "\r\n", "\v", "\u2028", "\xFF"};
    for (const std::string& text : testing::textsFromPieces(pieces, 5'000)) {
        if (text.find_first_of("\n\r\v") == std::string::npos && text.find("\u2028") == std::string::npos) continue;
        ASSERT_EQ(limitDictationNewlines(text, "one line"), pattern.replaceAll(text, " ")) << '"' << text << '"';
    }
}

// Long runs of blanks and of blank lines in a reply, over which the patterns that cleaned it once
// backtracked from every place in the run.
TEST(DictationPolish, LongRunsInRepliesAreReadOnce) {
    const std::string blanks(50'000, ' ');
    const std::string blankLines(50'000, '\n');
    EXPECT_EQ(limitDictationNewlines("a" + blanks + "b\nc", "abc"), "a" + blanks + "b c");
    EXPECT_EQ(stripDictationLabels("Result" + blanks + "text" + blanks + "x"), "Result" + blanks + "text" + blanks + "x");
    EXPECT_EQ(stripDictationLabels("Result" + blanks + "text" + blanks + ": x"), "x");
    EXPECT_EQ(sanitizeDictationReply("buy milk" + blankLines + "- call mom", "buy milk call mom"), "buy milk\ncall mom");
}

}  // namespace
}  // namespace corvanta
