#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "Foundation/ImageKit.h"
#include "Foundation/Text.h"
#include "History/AttachmentIntake.h"
#include "History/HistoryFixture.h"
#include "History/HistoryReply.h"
#include "support/FakeHttpServer.h"
#include "support/TestPdf.h"

namespace corvanta::testing {
namespace {

using namespace std::string_literals;

std::string characters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "a\u0308";  // one character, two code points
    return text;
}

std::string jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    return encodeJpeg(image, 0.9).value();
}

TEST(AttachmentIntakeTest, TextFilesByTable) {
    TempDir folder;
    struct Case {
        const char* name;
        std::string contents;
        std::optional<std::string> text;
        std::optional<std::string> error;
    };
    const std::string html =
        "<html><head><title>T</title><script>alert(1)</script></head><body><p>Hello <b>there</b></p></body></html>";
    const Case cases[] = {
        {"data.json", "  {\"a\": 1}\n", "{\"a\": 1}", std::nullopt},
        {"table.csv", "a,b\n1,2\n", "a,b\n1,2", std::nullopt},
        {"notes.unknownext", "plain UTF-8 ✓", "plain UTF-8 ✓", std::nullopt},
        {"no-extension", "text", "text", std::nullopt},
        {"wide.txt", "\xFF\xFEh\0i\0"s, "hi", std::nullopt},
        {"exact.txt", "\n" + characters(4000) + "\n", characters(4000), std::nullopt},
        {"over.txt", characters(4001), characters(4000) + "\n[File truncated]", std::nullopt},
        {"blank.txt", "\n\n  \n", std::nullopt, "File is empty."},
        {"archive.zip", "PK\x03\x04\x14\0\x08\0\x08\0\0\0!\0\x01\x02\x03\x04\x90\x91\x92\x93"s, std::nullopt,
         "Unsupported file."},
        {"page.HTML", html, "Hello there", std::nullopt},
        {"doc.rtf", "{\\rtf1\\ansi {\\fonttbl\\f0 Arial;}Rich \\b text\\b0}", "Rich text", std::nullopt},
        {"bad.rtf", "plain", std::nullopt, "The file is not an RTF document."},
        {"scan.pdf", textPdf({""}), std::nullopt, "File is empty."},
        {"broken.pdf", "%PDF-1.4 not really", std::nullopt, "Unsupported file."},
        {"text.pdf", textPdf({"Hello PDF"}), "Hello PDF", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto file = folder.write(c.name, c.contents);
        const AttachmentIntakeResult result = importAttachment(file, kReplyMaxFileCharacters, true);
        EXPECT_EQ(result.error, c.error) << c.name;
        ASSERT_EQ(result.attachment.has_value(), c.text.has_value()) << c.name;
        if (!c.text) continue;
        EXPECT_EQ(result.attachment->fileName, c.name);
        EXPECT_FALSE(result.attachment->imageData);
        EXPECT_TRUE(result.attachment->fileText == *c.text) << c.name << ": " << result.attachment->fileText->substr(0, 80);
    }
    // Chinese messages and note.
    EXPECT_EQ(importAttachment(folder / "blank.txt", kReplyMaxFileCharacters, false).error, "文件内容为空。");
    EXPECT_EQ(importAttachment(folder / "archive.zip", kReplyMaxFileCharacters, false).error, "不支持的文件。");
    EXPECT_TRUE(importAttachment(folder / "over.txt", kReplyMaxFileCharacters, false).attachment->fileText->ends_with(
        "\n[文件已截断]"));
    // A missing file shows the system's reason.
    EXPECT_NE(importAttachment(folder / "gone.txt", 10, true).error.value_or("").find("No such file"), std::string::npos);
}

TEST(AttachmentIntakeTest, OversizedTextIsReadAsABoundedPrefix) {
    TempDir folder;
    // 3 MiB of text whose last byte is not UTF-8: only the first megabyte is read, so it decodes.
    std::string text(3 * 1024 * 1024, 'z');
    text.back() = '\xFF';
    const auto file = folder.write("huge.log", text);
    const AttachmentIntakeResult result = importAttachment(file, kReplyMaxFileCharacters, true);
    ASSERT_TRUE(result.attachment) << result.error.value_or("");
    EXPECT_EQ(*result.attachment->fileText, std::string(4000, 'z') + "\n[File truncated]");
}

TEST(AttachmentIntakeTest, RichTextBundleFolder) {
    TempDir folder;
    folder.write("Plan.rtfd/TXT.rtf", "{\\rtf1\\ansi Step one\\par Step two}");
    const AttachmentIntakeResult result = importAttachment(folder / "Plan.rtfd", kReplyMaxFileCharacters, true);
    ASSERT_TRUE(result.attachment) << result.error.value_or("");
    EXPECT_EQ(result.attachment->fileText, "Step one\nStep two");
    EXPECT_EQ(result.attachment->fileName, "Plan.rtfd");

    folder.write("Other/file.txt", "x");
    EXPECT_EQ(importAttachment(folder / "Other", kReplyMaxFileCharacters, true).error, "Unsupported file.");
}

TEST(AttachmentIntakeTest, HtmlNeverFetchesWhatItReferences) {
    FakeHttpServer server;
    server.on("GET", "/pixel.png").reply(200, "image/png", "png");
    TempDir folder;
    const std::string base = server.baseURL();
    const auto file = folder.write(
        "page.htm", "<html><head><link rel=stylesheet href=\"" + base + "/style.css\"></head><body>Visible<img src=\"" +
                        base + "/pixel.png\"><iframe src=\"" + base + "/frame\"></iframe></body></html>");
    const AttachmentIntakeResult result = importAttachment(file, kReplyMaxFileCharacters, true);
    ASSERT_TRUE(result.attachment);
    EXPECT_EQ(result.attachment->fileText, "Visible");
    EXPECT_TRUE(server.requests().empty());
}

TEST(AttachmentIntakeTest, ImagesAreReducedOrRefusedUnread) {
    TempDir folder;
    const auto large = folder.write("photo.JPG", jpeg(3000, 1500));
    AttachmentIntakeResult result = importAttachment(large, kReplyMaxFileCharacters, true);
    ASSERT_TRUE(result.attachment);
    EXPECT_EQ(result.attachment->fileName, "photo.JPG");
    EXPECT_FALSE(result.attachment->fileText);
    EXPECT_EQ(imagePixelSize(*result.attachment->imageData), QSize(1280, 640));

    const auto small = folder.write("icon.png", "not decodable but named as an image");
    result = importAttachment(small, kReplyMaxFileCharacters, true);
    ASSERT_TRUE(result.attachment);
    EXPECT_EQ(result.attachment->imageData, "not decodable but named as an image") << "kept as read";

    // Past the cap the file is never opened: an unreadable one gives the size message, not the
    // permission error.
    const auto huge = folder / "huge.png";
    folder.write("huge.png", "");
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kAttachmentImageMaxFileBytes + 1)), 0);
    ASSERT_EQ(::chmod(huge.c_str(), 0), 0);
    EXPECT_EQ(importAttachment(huge, kReplyMaxFileCharacters, true).error, "The image is too large.");
}

struct IntakeModelTest : HistoryFixture {};

TEST_F(IntakeModelTest, AFailedIntakeKeepsThePreviousAttachment) {
    HistoryConversationModel model(service);
    model.importFile(folder.write("first.txt", "first"));
    ASSERT_TRUE(loop.runUntil([&] { return !model.isImporting(); }, 5s));
    ASSERT_TRUE(model.pendingAttachment());
    model.importFile(folder.write("blank.txt", "   "));
    EXPECT_TRUE(model.isImporting());
    ASSERT_TRUE(loop.runUntil([&] { return !model.isImporting(); }, 5s));
    EXPECT_EQ(model.sendError(), "File is empty.");
    EXPECT_EQ(model.pendingAttachment()->fileName, "first.txt");
    model.importFile(folder.write("second.csv", "a,b"));
    ASSERT_TRUE(loop.runUntil([&] { return !model.isImporting(); }, 5s));
    EXPECT_EQ(model.sendError(), std::nullopt) << "success clears the message";
    EXPECT_EQ(model.pendingAttachment()->fileName, "second.csv");
}

TEST_F(IntakeModelTest, PaneGoneMidIntake) {
    auto model = std::make_unique<HistoryConversationModel>(service);
    model->importFile(folder.write("late.txt", "text"));
    model.reset();
    EXPECT_TRUE(loop.runUntil([&] { return service->outstanding() == 0; }, 5s));
}

}  // namespace
}  // namespace corvanta::testing
