#include "Cowork/Tools/ImageCategories.h"

#include "Foundation/ManualMainLoop.h"

#include "ImageBytes.h"
#include "WorkspaceFixture.h"

#include <map>

namespace corvanta::cowork::testing {
namespace {

using ImageCategoriesTest = WorkspaceTest;

TEST(ImageCategoryTest, RawValuesAndFolderNames) {
    const struct {
        ImageCategory category;
        std::string raw, english, chinese;
    } cases[] = {
        {ImageCategory::person, "person", "People", "人物"},
        {ImageCategory::landscape, "landscape", "Landscape", "风景"},
        {ImageCategory::document, "document", "Document", "文档"},
        {ImageCategory::object, "object", "Object", "物品"},
        {ImageCategory::other, "other", "Other", "其他"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.category), c.raw);
        EXPECT_EQ(imageCategoryFromRawValue(c.raw), c.category);
        EXPECT_EQ(categoryFolderName(c.category, true), c.english);
        EXPECT_EQ(categoryFolderName(c.category, false), c.chinese);
    }
    EXPECT_EQ(imageCategoryFromRawValue("Person"), std::nullopt);
    EXPECT_EQ(imageCategoryFromRawValue(""), std::nullopt);
}

TEST(ImageCategoryTest, AnalysisTextsAndTheirCategories) {
    const struct {
        std::string analysis;
        std::optional<ImageCategory> expected;
    } cases[] = {
        {"A tall building at night; category: landscape", ImageCategory::landscape},
        // The category line decides before the whole text (which mentions people) is scanned.
        {"There are two people\nSunny day\nCategory: Document", ImageCategory::document},
        // Without a category line the whole text counts, and the document group is tested first.
        {"Two people reading the context of a sign", ImageCategory::document},
        {"A rough texture", ImageCategory::document},
        {"分类：人物", ImageCategory::person},
        {"A PORTRAIT of a woman", ImageCategory::person},
        {"Nice signature", ImageCategory::landscape},
        {"Some items on a table", ImageCategory::object},
        {"My mother and another", ImageCategory::other},
        {"风景很美", ImageCategory::landscape},
        {"这是产品图", ImageCategory::object},
        // A category line without a keyword passes on to the next one, then to the whole text.
        {"Label: unknown\n类别：其他", ImageCategory::other},
        {"Label: unknown\nPortrait lighting", ImageCategory::person},
        // CR LF does not split lines: the single line mentions "category" and its first hit decides.
        {"Wallpaper pattern\r\nCategory: person", ImageCategory::document},
        {"A cat on a sofa", std::nullopt},
        {"", std::nullopt},
        {" \n\t ", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(imageCategoryFromAnalysis(c.analysis), c.expected) << c.analysis;
    // The same through the tools' interface.
    ManualMainLoop loop;
    WorkspaceTools tools(loop);
    EXPECT_EQ(tools.imageCategory("Category: nature"), ImageCategory::landscape);
}

TEST_F(ImageCategoriesTest, ImagesOfOneFolderAreSortedInsideIt) {
    file("photos/a.png", pngBytes());
    file("photos/b.png", pngBytes());
    file("photos/c.png", pngBytes());
    const std::map<std::string, ImageCategory> categories = {
        {"photos/a.png", ImageCategory::person},
        {(ws / "photos/b.png").string(), ImageCategory::person},
        {"photos/c.png", ImageCategory::landscape},
    };
    const auto organized = autoOrganizeImages(categories, ws, true);
    ASSERT_TRUE(organized.has_value());
    // In map order: the absolute path text sorts first.
    EXPECT_EQ(organized->summary, "Auto-organized 3 image(s) in " + (ws / "photos").string() +
                                      ".\nFolders: People, Landscape\nFiles:\nphotos/People/b.png\n"
                                      "photos/People/a.png\nphotos/Landscape/c.png");
    EXPECT_EQ(organized->movedFiles,
              (std::vector<fs::path>{ws / "photos/People/b.png", ws / "photos/People/a.png",
                                     ws / "photos/Landscape/c.png"}));
    EXPECT_FALSE(exists("photos/a.png"));
}

TEST_F(ImageCategoriesTest, SeveralFoldersSortIntoTheWorkspaceAndSkipWhatIsInPlace) {
    file("People/a.png", pngBytes());
    file("trip/b.png", pngBytes());
    file("People/b.png", "taken");
    const std::map<std::string, ImageCategory> categories = {
        {"People/a.png", ImageCategory::person},
        {"trip/b.png", ImageCategory::person},
        {"missing.png", ImageCategory::other},
        {"../outside.png", ImageCategory::other},
    };
    file("notes.txt");
    const auto organized = autoOrganizeImages(categories, ws, true);
    ASSERT_TRUE(organized.has_value());
    EXPECT_EQ(organized->summary, "Auto-organized 1 image(s) in " + ws.string() +
                                      ".\nSkipped 1 file(s) already in destination.\nFiles:\nPeople/b_1.png");
    EXPECT_EQ(read("People/b.png"), "taken");
    EXPECT_EQ(read("People/b_1.png"), pngBytes());
}

TEST_F(ImageCategoriesTest, ASingleImageAlreadyInItsFolderGoesOneLevelDeeper) {
    file("People/a.png", pngBytes());
    const auto organized = autoOrganizeImages({{"People/a.png", ImageCategory::person}}, ws, true);
    ASSERT_TRUE(organized.has_value());
    EXPECT_EQ(organized->summary, "Auto-organized 1 image(s) in " + (ws / "People").string() +
                                      ".\nFolders: People\nFiles:\nPeople/People/a.png");
}

TEST_F(ImageCategoriesTest, ChineseRunNamesFoldersInChinese) {
    file("x/a.png", pngBytes());
    file("文档/b.png", pngBytes());
    const auto organized =
        autoOrganizeImages({{"x/a.png", ImageCategory::landscape}, {"文档/b.png", ImageCategory::document}}, ws, false);
    ASSERT_TRUE(organized.has_value());
    EXPECT_EQ(organized->summary, "已自动整理 1 image(s) in " + ws.string() +
                                      ".\n创建文件夹：风景\n已在目标目录，跳过 1 个文件。\nFiles:\n风景/a.png");
}

TEST_F(ImageCategoriesTest, NothingToOrganiseAndListLimits) {
    EXPECT_EQ(autoOrganizeImages({}, ws, true), std::nullopt);
    file("a.txt");
    EXPECT_EQ(autoOrganizeImages({{"a.txt", ImageCategory::other}, {"nope.png", ImageCategory::other}}, ws, true),
              std::nullopt);

    std::map<std::string, ImageCategory> many;
    for (int i = 10; i < 22; ++i) {
        file("m/" + std::to_string(i) + ".png", pngBytes());
        many["m/" + std::to_string(i) + ".png"] = ImageCategory::object;
    }
    const auto organized = autoOrganizeImages(many, ws, true);
    ASSERT_TRUE(organized.has_value());
    EXPECT_EQ(organized->movedFiles.size(), 12u);
    std::string files;
    for (int i = 10; i < 20; ++i) files += "\nm/Object/" + std::to_string(i) + ".png";
    EXPECT_EQ(organized->summary,
              "Auto-organized 12 image(s) in " + (ws / "m").string() + ".\nFolders: Object\nFiles:" + files +
                  "\n... (2 more)");
}

TEST_F(ImageCategoriesTest, FailuresAreListedAndTheRestGoesOn) {
    // A file where the category folder should be: the moves into it fail.
    std::map<std::string, ImageCategory> categories;
    for (const std::string name : {"a", "b", "c", "d", "e", "f"}) {
        file("f/" + name + ".png", pngBytes());
        categories["f/" + name + ".png"] = ImageCategory::other;
    }
    file("f/Other", "blocker");
    file("f/g.png", pngBytes());
    categories["f/g.png"] = ImageCategory::person;
    const auto organized = autoOrganizeImages(categories, ws, true);
    ASSERT_TRUE(organized.has_value());
    const std::string& summary = organized->summary;
    const std::string head = "Auto-organized 1 image(s) in " + (ws / "f").string() + ".\nFolders: People\nErrors (6):\n";
    EXPECT_TRUE(summary.starts_with(head)) << summary;
    EXPECT_TRUE(summary.ends_with("\nFiles:\nf/People/g.png")) << summary;
    const std::string errors = summary.substr(head.size(), summary.find("\nFiles:") - head.size());
    const std::string oneError = errors.substr(0, errors.find('\n'));
    EXPECT_TRUE(oneError.starts_with("Error: ")) << oneError;
    EXPECT_TRUE(oneError.ends_with(" for " + (ws / "f/a.png").string() + ".")) << oneError;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 4);
    EXPECT_EQ(read("f/a.png"), pngBytes());
}

}  // namespace
}  // namespace corvanta::cowork::testing
