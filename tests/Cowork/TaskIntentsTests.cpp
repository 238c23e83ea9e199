#include "Cowork/TaskIntents.h"

#include "FakeCoworkTools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace corvanta::cowork {
namespace {

using corvanta::testing::TempDir;

TEST(TaskIntentsTest, LatestUserTurnAndLanguage) {
    EXPECT_EQ(latestUserTurn("User: a\nAssistant: b\nUser: c", true), "c");
    EXPECT_EQ(latestUserTurn("just a request", true), "just a request");
    EXPECT_EQ(latestUserTurn("User: a\nUser:", true), "User: a\nUser:");
    EXPECT_EQ(latestUserTurn("User: User: x", true), "x");
    EXPECT_EQ(latestUserTurn("用户: 你好\r\nUser: hi\u2028用户: 整理", false), "整理");
    EXPECT_EQ(latestUserTurn("User: hello\nAssistant: hi\nUser: 整理这些文件", true), "整理这些文件");

    EXPECT_EQ(dominantLanguageIsEnglish("hi 世界"), std::nullopt);
    EXPECT_EQ(dominantLanguageIsEnglish("hello 世界"), true);
    EXPECT_EQ(dominantLanguageIsEnglish("你好世界 a"), false);
    EXPECT_EQ(dominantLanguageIsEnglish("123"), std::nullopt);
    EXPECT_EQ(dominantLanguageIsEnglish("  "), std::nullopt);
}

TEST(TaskIntentsTest, IntentTests) {
    struct Case {
        const char* text;
        bool fileOperation;
        bool classification;
        bool edit;
        bool description;
    };
    const Case cases[] = {
        {"sort the pictures", true, true, false, false},
        {"sort the documents", true, false, false, false},
        {"sort the .png files", true, true, false, false},
        {"把图片分类", true, true, false, false},
        {"classify 图片", false, false, false, false},
        {"make this photo anime", false, false, true, false},
        {"make this photo", false, false, false, false},
        {"convert photo.jpg to png", true, false, true, false},
        {"把照片变成黑白", false, false, true, false},
        {"", false, false, false, true},
        {"what do you see?", false, false, false, true},
        {"describe the screenshot", false, false, false, true},
        {"describe the report", false, false, false, false},
        {"看看这张图", false, false, false, true},
        {"please add a file with notes", true, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isFileOperationTask(c.text), c.fileOperation) << c.text;
        EXPECT_EQ(isImageClassificationTask(c.text), c.classification) << c.text;
        EXPECT_EQ(isImageEditTask(c.text), c.edit) << c.text;
        EXPECT_EQ(isImageDescriptionRequest(c.text), c.description) << c.text;
    }
}

TEST(TaskIntentsTest, ImageAnswerTexts) {
    EXPECT_EQ(imageDescriptionPrompt("  what is this ", true), "what is this");
    EXPECT_EQ(imageDescriptionPrompt("", false), "请简要描述图片，包含主体、构图和色彩。");
    EXPECT_TRUE(replyIgnoresImage("Sorry, I can't see images."));
    EXPECT_TRUE(replyIgnoresImage("抱歉，我无法查看图片。"));
    EXPECT_FALSE(replyIgnoresImage("I can\u2019t see images."));  // typographic apostrophe
    EXPECT_FALSE(replyIgnoresImage("  "));
    EXPECT_EQ(trimmedReplyText(" \n"), "No response.");
    EXPECT_EQ(trimmedReplyText(" ok "), "ok");
}

TEST(TaskIntentsTest, SavesAttachmentsIntoTheWorkspace) {
    TempDir dir;
    testing::FakeCoworkTools tools(dir.path());
    const auto saved = saveAttachments(tools, "  task  ", std::string("\x89PNG bytes"), std::string("notes/2024:plan.txt"),
                                       std::string("plan text"), dir.path());
    ASSERT_EQ(saved.files.size(), 2u);
    const auto folder = dir.path() / ".cowork" / "attachments";
    EXPECT_EQ(saved.files[0].parent_path(), folder);
    EXPECT_TRUE(saved.files[0].filename().string().starts_with("cowork_image_"));
    EXPECT_EQ(saved.files[0].extension(), ".jpg");
    EXPECT_EQ(TempDir::read(saved.files[0]), "\x89PNG bytes");
    EXPECT_EQ(saved.files[1], folder / "notes_2024_plan.txt");
    EXPECT_EQ(saved.prompt, "task\n\n[Image attachment saved at " + saved.files[0].string() +
                                "]\n\n[File attachment saved at " + saved.files[1].string() + "]");

    // The same name later replaces the file; a name that would denote the folder falls back.
    saveAttachments(tools, "t", std::nullopt, std::string("notes/2024:plan.txt"), std::string("new"), dir.path());
    EXPECT_EQ(TempDir::read(folder / "notes_2024_plan.txt"), "new");
    const auto dots = saveAttachments(tools, "t", std::nullopt, std::string(".."), std::string("x"), dir.path());
    EXPECT_EQ(dots.files.at(0), folder / "attachment.txt");

    const auto none = saveAttachments(tools, "  ", std::nullopt, std::string("a.txt"), std::string(""), dir.path());
    EXPECT_EQ(none.prompt, "  ");
    EXPECT_TRUE(none.files.empty());
}

}  // namespace
}  // namespace corvanta::cowork
