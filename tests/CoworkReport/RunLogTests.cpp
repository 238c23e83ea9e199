#include "Cowork/RunLog.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;
using corvanta::testing::TempDir;

std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(RunLogTest, WritesOneEntryPerStepSeparatedByOneEmptyLine) {
    TempDir run;
    fs::create_directories(run / "logs");
    const std::vector<ToolStep> steps = {
        {1, "backup_workspace", "{\"path\":\"\\/w\\/.cowork\\/backup\"}", "Workspace backup created at /w"},
        {2, "read_file", "{\"path\":\"a.md\"}", ""},
        {3, "run_terminal_cmd", "{\"command\":\"ls\"}", "line one\n  line two <b>&</b>\n"},
    };

    writeRunLog(steps, run / "logs");

    EXPECT_EQ(TempDir::read(run / "logs/cowork.log"),
              "Step 1: backup_workspace\nArgs: {\"path\":\"\\/w\\/.cowork\\/backup\"}\nResult:\n"
              "Workspace backup created at /w\n\n"
              "Step 2: read_file\nArgs: {\"path\":\"a.md\"}\nResult:\n\n\n"
              "Step 3: run_terminal_cmd\nArgs: {\"command\":\"ls\"}\nResult:\nline one\n  line two <b>&</b>\n");
}

TEST(RunLogTest, CutsOutputsAt8000CharactersButNeverArguments) {
    TempDir run;
    fs::create_directories(run / "logs");
    const std::string arguments = repeated("a", 12000);
    const std::string exact = repeated("汉", 8000);
    const std::string over = repeated("汉", 8001);

    writeRunLog({{1, "read_file", arguments, exact}, {2, "read_file", "(none)", over}}, run / "logs");

    EXPECT_EQ(TempDir::read(run / "logs/cowork.log"),
              "Step 1: read_file\nArgs: " + arguments + "\nResult:\n" + exact + "\n\n" +
                  "Step 2: read_file\nArgs: (none)\nResult:\n" + exact + "... (truncated)");
    EXPECT_EQ(runLogEntry({7, "ls", "(none)", over}), "Step 7: ls\nArgs: (none)\nResult:\n" + exact + "... (truncated)");
}

TEST(RunLogTest, ReplacesAnEarlierLogAndWritesNothingWithoutSteps) {
    TempDir run;
    fs::create_directories(run / "logs");
    writeRunLog({{1, "ls", "(none)", "first run, a long output"}}, run / "logs");
    writeRunLog({{1, "ls", "(none)", "second"}}, run / "logs");
    EXPECT_EQ(TempDir::read(run / "logs/cowork.log"), "Step 1: ls\nArgs: (none)\nResult:\nsecond");

    TempDir empty;
    fs::create_directories(empty / "logs");
    writeRunLog({}, empty / "logs");
    EXPECT_FALSE(fs::exists(empty / "logs/cowork.log"));
}

TEST(RunLogTest, MissingLogsFolderIsNeitherCreatedNorAnError) {
    TempDir run;
    EXPECT_NO_THROW(writeRunLog({{1, "ls", "(none)", "x"}}, run / "logs"));
    EXPECT_FALSE(fs::exists(run / "logs"));
}

}  // namespace
}  // namespace corvanta::cowork
