#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QUrl>

#include "Foundation/ImageKit.h"
#include "Immersive/ImmersiveAttachments.h"
#include "Immersive/ImmersiveTurns.h"
#include "Platform/Fake/FakeScreenCapture.h"
#include "support/TempDir.h"
#include "support/TestPdf.h"

namespace corvanta::immersive {
namespace {

using testing::TempDir;

std::string readText(const std::filesystem::path& file, bool english = true) {
    auto attachment = readAttachmentFile(file, english);
    if (!attachment) return "error: " + attachment.error().message;
    EXPECT_FALSE(attachment->imageData);
    EXPECT_EQ(attachment->fileName, std::optional<std::string>(file.filename().string()));
    return attachment->fileText.value_or("");
}

TEST(ImmersiveAttachments, TextDocumentsAreDecodedTrimmedAndCut) {
    TempDir folder;
    const std::string exact(kMaxFileCharacters, 'x');
    struct Case {
        std::string name;
        std::string bytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"notes.unknownext", "\n\n  first line\n\nsecond  \n\n", "first line\n\nsecond"},
        {"exact.txt", "\n" + exact + "\n", exact},
        {"over.txt", exact + "y", exact + "\n[File truncated]"},
        {"bom16.txt", std::string("\xFF\xFE" "h\0i\0", 6), "hi"},
        {"cp1252.txt", "He said \x93quoted text here\x94 and left \x96 at the caf\xE9 on the corner of the street.",
         "He said \u201Cquoted text here\u201D and left \u2013 at the caf\u00E9 on the corner of the street."},
        // Latin-1 without a mark is not taken for UTF-16, even with an even length.
        {"latin1.txt", "na\xEFve r\xE9sum\xE9", "na\u00EFve r\u00E9sum\u00E9"},
        {"page.HTML", "<html><body><p>Hello <b>web</b></p></body></html>", "Hello web"},
        {"blank.md", " \n\t\n", "error: File is empty."},
        {"binary.bin", std::string("\x01\0\x02\0\xFF\0garbage\0", 14), "error: Unsupported file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readText(folder.write(c.name, c.bytes)), c.expected);
    }
    EXPECT_EQ(readText(folder.write("empty.txt", ""), false), "error: 文件内容为空。");
    EXPECT_TRUE(readText(folder / "missing.txt").starts_with("error: "));
}

TEST(ImmersiveAttachments, PdfsAreReadByTheirExtensionInAnyCase) {
    TempDir folder;
    const std::string report = readText(folder.write("Report.PDF", testing::textPdf({"Quarterly numbers", "", "Outlook"})));
    EXPECT_TRUE(report.starts_with("Quarterly numbers\n")) << report;
    EXPECT_TRUE(report.ends_with("\nOutlook")) << report;
    EXPECT_EQ(readText(folder.write("scan.pdf", testing::textPdf({"", ""}))), "error: File is empty.");
    EXPECT_EQ(readText(folder.write("broken.pdf", "not a pdf")), "error: Unsupported file.");
}

TEST(ImmersiveAttachments, AHugeSparseFileIsReadOnlyAsFarAsNeeded) {
    TempDir folder;
    const auto path = folder.write("huge.log", "start of a long log\n");
    ASSERT_EQ(::truncate(path.c_str(), 8LL * 1024 * 1024 * 1024), 0);  // 8 GiB of holes (NUL bytes)
    const std::string text = readText(path);
    // Either refused as binary or read from its bounded prefix; never the whole file.
    EXPECT_TRUE(text == "error: Unsupported file." || text.size() < 2 * kMaxDocumentPrefixBytes) << text.substr(0, 80);

    const auto image = folder.write("huge.png", "x");
    ASSERT_EQ(::truncate(image.c_str(), static_cast<off_t>(kMaxImageFileBytes) + 1), 0);
    auto refused = readAttachmentFile(image, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "File is too large.");
}

TEST(ImmersiveAttachments, ImageFilesAreReducedForTheChatOrKeptWhenTheyFitOrDoNotDecode) {
    TempDir folder;
    const std::string big = encodePng(FakeScreenCapture::testImage(2600, 1300)).value();
    auto reduced = readAttachmentFile(folder.write("Photo.PNG", big), true);
    ASSERT_TRUE(reduced);
    ASSERT_TRUE(reduced->imageData);
    EXPECT_EQ(imagePixelSize(*reduced->imageData), QSize(1280, 640));
    EXPECT_EQ(reduced->fileName, std::optional<std::string>("Photo.PNG"));
    EXPECT_FALSE(reduced->fileText);

    const std::string small = encodePng(FakeScreenCapture::testImage(30, 20)).value();
    EXPECT_EQ(readAttachmentFile(folder.write("small.png", small), true)->imageData, std::optional<std::string>(small));
    EXPECT_EQ(readAttachmentFile(folder.write("junk.jpg", "not an image"), true)->imageData,
              std::optional<std::string>("not an image"));
}

TEST(ImmersiveAttachments, PastedFileUrlsAreReadOnlyWhenLocalImages) {
    TempDir folder;
    const std::string png = encodePng(FakeScreenCapture::testImage(16, 16)).value();
    const auto image = folder.write("copied image.png", png);
    const auto textFile = folder.write("notes.txt", "hello");
    const std::string imageUrl = QUrl::fromLocalFile(QString::fromStdString(image.string())).toString().toStdString();
    EXPECT_EQ(pastedImageFileBytes("# comment\r\n" + imageUrl + "\r\n"), std::optional<std::string>(png));
    const std::vector<std::string> refused = {
        "https://example.com/cat.png",
        "sftp://host/cat.png",
        "smb://share/cat.png",
        QUrl::fromLocalFile(QString::fromStdString(textFile.string())).toString().toStdString(),
        "file://otherhost" + image.string(),
        "",
    };
    for (const std::string& uri : refused) EXPECT_FALSE(pastedImageFileBytes(uri)) << uri;
}

}  // namespace
}  // namespace corvanta::immersive
