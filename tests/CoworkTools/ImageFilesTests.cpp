#include "Cowork/Tools/ImageFiles.h"

#include "Cowork/Tools/FileOps.h"

#include "ImageBytes.h"
#include "WorkspaceFixture.h"

namespace corvanta::cowork::testing {
namespace {

using ImageFilesTest = WorkspaceTest;

TEST_F(ImageFilesTest, ValidationRefusesInOrderAndAtTheSizeCap) {
    const fs::path atCap = file("cap.png", pngBytes());
    fs::resize_file(atCap, kMaxImageBytes);
    const fs::path overCap = file("over.png", pngBytes());
    fs::resize_file(overCap, kMaxImageBytes + 1);
    file("fake.png", "plain text");
    folder("dir.png");

    const LoadedImage passed = loadImageForAnalysis(atCap);
    ASSERT_TRUE(passed.bytes.has_value());
    EXPECT_EQ(passed.bytes->size(), kMaxImageBytes);
    EXPECT_FALSE(passed.error.has_value());

    const struct {
        std::string name;
        std::string error;
    } refusals[] = {
        {"missing.png", "Error: File not found at " + (ws / "missing.png").string() + "."},
        {"over.png", "Error: Image is too large."},
        {"fake.png", "Error: File is not a supported image."},
        {"dir.png", "Error: Unable to read image data."},
    };
    for (const auto& refusal : refusals) {
        const LoadedImage loaded = loadImageForAnalysis(ws / refusal.name);
        EXPECT_FALSE(loaded.bytes.has_value()) << refusal.name;
        EXPECT_EQ(loaded.error, refusal.error);
    }
}

TEST_F(ImageFilesTest, ImageFilesAreToldByTheirTwelveExtensionsInAnyCase) {
    for (const char* name : {"a.png", "PHOTO.JPG", "b.jpeg", "c.gif", "d.webp", "e.heic", "f.HEIF", "g.bmp", "h.tiff",
                             "i.tif", "j.svg", "k.avif"}) {
        EXPECT_TRUE(isImageFile(ws / name)) << name;
    }
    for (const char* name : {"png", ".png", "a.png.txt", "a.pdf", "a.jpe"}) EXPECT_FALSE(isImageFile(ws / name)) << name;
}

TEST_F(ImageFilesTest, CollectsImagesOfAFolderOrOneFile) {
    file("pics/b.png");
    file("pics/A.JPG");
    file("pics/notes.txt");
    file("pics/.hidden.png");
    file("pics/.cache/c.png");
    file("pics/sub/d.gif");
    folder("pics/folder.png");
    const auto relative = [&](const std::vector<fs::path>& paths) {
        std::vector<std::string> names;
        for (const fs::path& path : paths) names.push_back(path.lexically_relative(ws).string());
        return names;
    };
    EXPECT_EQ(relative(collectImageFiles(ws / "pics", false)), (std::vector<std::string>{"pics/A.JPG", "pics/b.png"}));
    EXPECT_EQ(relative(collectImageFiles(ws / "pics", true)),
              (std::vector<std::string>{"pics/A.JPG", "pics/b.png", "pics/sub/d.gif"}));
    EXPECT_EQ(relative(collectImageFiles(ws / "pics/b.png", false)), std::vector<std::string>{"pics/b.png"});
    EXPECT_TRUE(collectImageFiles(ws / "pics/notes.txt", true).empty());
    EXPECT_TRUE(collectImageFiles(ws / "nothing", true).empty());
}

TEST_F(ImageFilesTest, FreeNumberedNamesEndAfterAThousand) {
    file("a.png");
    file("a_1.png");
    EXPECT_EQ(uniqueDestinationURL(ws / "a.png"), ws / "a_2.png");
    EXPECT_EQ(uniqueDestinationURL(ws / "free.png"), ws / "free.png");
    file("notes");
    EXPECT_EQ(uniqueDestinationURL(ws / "notes"), ws / "notes_1");
    file("archive.tar.gz");
    EXPECT_EQ(uniqueDestinationURL(ws / "archive.tar.gz"), ws / "archive.tar_1.gz");
    for (int n = 2; n <= 1000; ++n) file("a_" + std::to_string(n) + ".png");
    EXPECT_EQ(uniqueDestinationURL(ws / "a.png"), std::nullopt);
}

TEST_F(ImageFilesTest, DestinationIsAFolderOnlyWhenOneExistsOrTheTextEndsInASlash) {
    const fs::path source = file("a.png");
    EXPECT_EQ(resolveDestinationURL(source, ws / "out", " out/ "), ws / "out/a.png");
    EXPECT_TRUE(fs::is_directory(ws / "out"));
    EXPECT_EQ(resolveDestinationURL(source, ws / "out", "out"), ws / "out/a.png");
    EXPECT_EQ(resolveDestinationURL(source, ws / "single", "single"), ws / "single");
    EXPECT_FALSE(exists("single"));
    file("taken.png");
    EXPECT_EQ(resolveDestinationURL(source, ws / "taken.png", "taken.png"), ws / "taken.png");
}

TEST_F(ImageFilesTest, EditedCopyNamesKeepTheSourceExtension) {
    const fs::path photo = file("photo.jpg");
    EXPECT_EQ(editedImageURL(photo, pngBytes()), ws / "photo_edited.jpg");
    file("photo_edited.jpg");
    EXPECT_EQ(editedImageURL(photo, pngBytes()), ws / "photo_edited_1.jpg");
    // Only a source without an extension takes it from the edited bytes ("jpg" when unknown).
    EXPECT_EQ(editedImageURL(ws / "scan", pngBytes()), ws / "scan_edited.png");
    EXPECT_EQ(editedImageURL(ws / "scan", "???"), ws / "scan_edited.jpg");
}

TEST_F(ImageFilesTest, WritesCreateFoldersAndReplaceWhole) {
    writeImageData(pngBytes("long tail"), ws / "new/deep/a.png");
    EXPECT_EQ(read("new/deep/a.png"), pngBytes("long tail"));
    writeImageData("short", ws / "new/deep/a.png");
    EXPECT_EQ(read("new/deep/a.png"), "short");
    file("blocker", "x");
    EXPECT_THROW(writeImageData("x", ws / "blocker/a.png"), fs::filesystem_error);
    EXPECT_EQ(read("blocker"), "x");
}

TEST_F(ImageFilesTest, FinalImageUsesTheSameChecks) {
    const fs::path big = file("big.png", pngBytes());
    fs::resize_file(big, kMaxImageBytes + 1);
    file("ok.gif", gifBytes());
    EXPECT_FALSE(loadFinalImage(std::string("big.png"), ws).has_value());
    EXPECT_FALSE(loadFinalImage(std::string("missing.png"), ws).has_value());
    const auto image = loadFinalImage(std::string(" ok.gif\n"), ws);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->data, gifBytes());
    EXPECT_EQ(image->path, ws / "ok.gif");
}

}  // namespace
}  // namespace corvanta::cowork::testing
