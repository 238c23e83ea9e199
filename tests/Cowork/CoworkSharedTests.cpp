#include "Cowork/CoworkShared.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace corvanta::cowork {
namespace {

TEST(CoworkSharedTest, TruncatesByUserPerceivedCharacters) {
    EXPECT_EQ(truncatedText(std::string(320, 'a'), 320), std::string(320, 'a'));
    EXPECT_EQ(truncatedText(std::string(321, 'a'), 320), std::string(320, 'a') + "... (truncated)");
    EXPECT_EQ(truncatedText("你好世界", 2), "你好... (truncated)");
    EXPECT_EQ(truncatedText("你好", 2), "你好");
}

TEST(CoworkSharedTest, CleansPathArguments) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  \"notes/a.md\" ", "notes/a.md"},
        {"'a.md'", "a.md"},
        {"` a.md `", "a.md"},
        {"\"a.md'", "\"a.md'"},
        {"\"", ""},
        {"folder\\/file.txt", "folder/file.txt"},
        {"   ", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(cleanPathArgument(input), expected) << input;
}

TEST(CoworkSharedTest, SanitizesFileNames) {
    EXPECT_EQ(sanitizedFileName(std::string("a:b/c")), "a_b_c");
    EXPECT_EQ(sanitizedFileName(std::string("//")), "__");
    EXPECT_EQ(sanitizedFileName(std::string(" x\\y ")), "x_y");
    EXPECT_EQ(sanitizedFileName(std::string("  ")), std::nullopt);
    EXPECT_EQ(sanitizedFileName(std::nullopt), std::nullopt);
}

TEST(CoworkSharedTest, ReadsTrimmedStringValues) {
    const nlohmann::json values = {{"s", "  hi "}, {"blank", " "}, {"i", 3}, {"f", 2.5}, {"b", true},
                                   {"a", nlohmann::json::array()}, {"n", nullptr}};
    EXPECT_EQ(trimmedStringValue(&values["s"]), "hi");
    EXPECT_EQ(trimmedStringValue(&values["blank"]), std::nullopt);
    EXPECT_EQ(trimmedStringValue(&values["i"]), "3");
    EXPECT_EQ(trimmedStringValue(&values["f"]), "2.5");
    EXPECT_EQ(trimmedStringValue(&values["b"]), "1");
    EXPECT_EQ(trimmedStringValue(&values["a"]), std::nullopt);
    EXPECT_EQ(trimmedStringValue(&values["n"]), std::nullopt);
    EXPECT_EQ(trimmedStringValue(nullptr), std::nullopt);
}

TEST(CoworkSharedTest, DescribesErrors) {
    EXPECT_STREQ(CoworkError(CoworkError::Kind::unsupportedAction, "foo").what(), "Unsupported tool action: foo");
    EXPECT_STREQ(CoworkError(CoworkError::Kind::emptyTask).what(), "No task provided.");
    EXPECT_STREQ(CoworkError(CoworkError::Kind::pathOutsideWorkspace).what(),
                 "File path is outside the Vodiro workspace.");
}

TEST(CoworkSharedTest, WritesTextFilesCreatingFoldersAndReplacing) {
    corvanta::testing::TempDir dir;
    const auto file = dir.path() / "a" / "b" / "out.md";
    writeTextFile("first", file);
    writeTextFile("second", file);
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "second");
}

}  // namespace
}  // namespace corvanta::cowork
