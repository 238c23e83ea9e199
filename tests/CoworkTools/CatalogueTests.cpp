#include "Cowork/Tools/ToolCatalogue.h"

#include "Storage/AppSettings.h"

#include <gtest/gtest.h>

namespace corvanta::cowork {
namespace {

ToolSwitches allOff() {
    return ToolSwitches{false, false, false, false, false, false, false, false, false, false};
}

TEST(ToolCatalogueTest, SwitchesFollowTheSettingsAndTheRunsWebFlag) {
    AppSettings settings = AppSettings::defaultSettings();
    EXPECT_EQ(shadowToolSwitches(settings, true), ToolSwitches{});
    ToolSwitches noWeb;
    noWeb.webSearch = false;
    EXPECT_EQ(shadowToolSwitches(settings, false), noWeb);

    settings.shadowEnableFileWrite = false;
    settings.shadowEnableBackups = false;
    const ToolSwitches switches = shadowToolSwitches(settings, true);
    EXPECT_FALSE(switches.fileWrite);
    EXPECT_FALSE(switches.backups);
    EXPECT_TRUE(switches.fileRead);
    EXPECT_TRUE(switches.terminal);
}

TEST(ToolCatalogueTest, AllSwitchesOnGiveAllLinesInPromptOrder) {
    const std::vector<std::string> lines = toolDescriptionLines(ToolSwitches{});
    ASSERT_EQ(lines.size(), 35u);
    EXPECT_EQ(lines.front(), R"(- web_search: {"query":"...","top_k":5})");
    EXPECT_EQ(lines[3],
              R"(- read_file: {"path":"relative/or/absolute"} (aliases: target_file; optional line range: start_line, end_line))");
    EXPECT_EQ(lines[8],
              R"(- edit_file: {"path":"relative/or/absolute","content":"...","edit_mode":"full_replace|append|lines_replace","old_code":"..."} (aliases: target_file/code_edit))");
    // Backups come before conversions, terminal last before talk_to_user.
    EXPECT_EQ(lines[27], R"(- list_backups: {} (list workspace backups))");
    EXPECT_EQ(lines[29], R"(- convert_excel_to_csv: {"path":"relative/or/absolute","output_dir":"relative/or/absolute"})");
    EXPECT_EQ(lines[33], R"(- custom_command: {"command":"..."})");
    EXPECT_EQ(lines.back(), R"(- talk_to_user: {"question":"..."})");
}

TEST(ToolCatalogueTest, LinesForSwitchCombinations) {
    EXPECT_EQ(toolDescriptionLines(allOff()), std::vector<std::string>{R"(- talk_to_user: {"question":"..."})"});

    ToolSwitches readAndBackups = allOff();
    readAndBackups.fileRead = true;
    readAndBackups.backups = true;
    const std::vector<std::string> expected = {
        R"(- read_file: {"path":"relative/or/absolute"} (aliases: target_file; optional line range: start_line, end_line))",
        R"(- list_files: {"path":"relative/or/absolute"} (path optional))",
        R"(- grep_search: {"query":"...","path":"relative/or/absolute","case_sensitive":false,"file_pattern":"*.md"})",
        R"(- workspace_search: {"query":"...","path":"relative/or/absolute","file_pattern":"*.swift"})",
        R"(- list_backups: {} (list workspace backups))",
        R"(- restore_backup: {"path":"relative/or/absolute","index":1,"latest":true,"overwrite":true})",
        R"(- talk_to_user: {"question":"..."})",
    };
    EXPECT_EQ(toolDescriptionLines(readAndBackups), expected);

    ToolSwitches organizeOnly = allOff();
    organizeOnly.fileOrganize = true;
    const auto organizeLines = toolDescriptionLines(organizeOnly);
    ASSERT_EQ(organizeLines.size(), 8u);
    EXPECT_EQ(organizeLines[6],
              R"(- delete_file: {"path":"relative/or/absolute"} (moves item into .cowork_trash in workspace))");

    AppSettings settings = AppSettings::defaultSettings();
    const auto withoutWeb = toolDescriptionLines(shadowToolSwitches(settings, false));
    EXPECT_EQ(withoutWeb.size(), 32u);
    EXPECT_EQ(withoutWeb.front().rfind("- read_file:", 0), 0u);
}

TEST(ToolCatalogueTest, AllowRule) {
    struct Case {
        const char* action;
        bool everythingOff;
        bool allowed;
    };
    const Case cases[] = {
        {"talk_to_user", true, true}, {"ask_user", true, true},   {"ask", true, true},
        {"pwd", true, true},          {"workspace", true, true},  {"read_file", true, false},
        {"READ_FILE", true, false},   {"Read_File", false, true}, {" read_file", true, true},
        {"final", true, true},        {"image_search", true, true}, {"no_such_tool", true, true},
        {"rm", true, false},          {"restore", true, false},   {"custom", true, false},
        {"search_image", true, false}, {"search_images", false, true}, {"edit", true, false},
        {"compress_history", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isActionAllowed(c.action, c.everythingOff ? allOff() : ToolSwitches{}), c.allowed) << c.action;
    }
}

TEST(ToolCatalogueTest, EachSwitchGatesOnlyItsOwnGroup) {
    struct Case {
        bool ToolSwitches::*gate;
        const char* member;
        const char* other;
    };
    const Case cases[] = {
        {&ToolSwitches::webSearch, "fetch", "cat"},
        {&ToolSwitches::fileRead, "semantic_search", "write"},
        {&ToolSwitches::fileWrite, "merge_files", "mv"},
        {&ToolSwitches::fileOrganize, "copy_pictures", "read_img"},
        {&ToolSwitches::imageAnalysis, "inspect_image", "gen_image"},
        {&ToolSwitches::imageEdit, "batch_edit_images", "search_img"},
        {&ToolSwitches::imageSearch, "search_img", "xlsx_to_csv"},
        {&ToolSwitches::conversions, "convert_text_to_doc", "shell"},
        {&ToolSwitches::terminal, "run_terminal_cmd", "backups"},
        {&ToolSwitches::backups, "restore_workspace", "web_search"},
    };
    for (const Case& c : cases) {
        ToolSwitches switches;
        switches.*c.gate = false;
        EXPECT_FALSE(isActionAllowed(c.member, switches)) << c.member;
        EXPECT_TRUE(isActionAllowed(c.other, switches)) << c.other;
    }
}

}  // namespace
}  // namespace corvanta::cowork
