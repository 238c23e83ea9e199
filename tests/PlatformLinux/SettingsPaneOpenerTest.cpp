#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "Platform/SettingsPaneOpener.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;

// A stub program that writes its arguments, one a line, into `record`.
fs::path stubProgram(const fs::path& folder, const std::string& name, const fs::path& record) {
    fs::create_directories(folder);
    const fs::path program = folder / name;
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << record.string()
                           << ".tmp'\nmv '" << record.string() << ".tmp' '" << record.string() << "'\n";
    ::chmod(program.c_str(), 0755);
    return program;
}

std::string waitForFile(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(file);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

TEST(SettingsPaneOpener, StartsTheDesktopsSettingsProgramFoundOnThePath) {
    testing::TempDir folder;
    const fs::path record = folder / "arguments";
    const fs::path bin = folder / "bin";
    const fs::path program = stubProgram(bin, "gnome-control-center", record);
    SettingsPaneOpener opener({"ubuntu:GNOME", {(folder / "empty").string(), bin.string()}});

    opener.openPrivacySettings(PrivacySettingsPane::accessibility);
    EXPECT_EQ(waitForFile(record), "universal-access\n");
    fs::remove(record);
    opener.openPrivacySettings(PrivacySettingsPane::microphone);
    EXPECT_EQ(waitForFile(record), "microphone\n");
    EXPECT_EQ(opener.privacyCommand(PrivacySettingsPane::microphone),
              (std::vector<std::string>{program.string(), "microphone"}));
}

TEST(SettingsPaneOpener, WhatEachDesktopAndPaneStarts) {
    testing::TempDir folder;
    const fs::path bin = folder / "bin";
    stubProgram(bin, "gnome-control-center", folder / "unused");
    stubProgram(bin, "systemsettings", folder / "unused");
    using P = PrivacySettingsPane;
    struct Case {
        const char* desktop;
        P pane;
        std::optional<std::string> page;
    };
    const Case cases[] = {
        {"GNOME", P::accessibility, "universal-access"}, {"GNOME", P::microphone, "microphone"},
        {"GNOME", P::screenCapture, std::nullopt},        {"KDE", P::accessibility, "kcm_access"},
        {"KDE", P::microphone, "kcm_pulseaudio"},         {"KDE", P::screenCapture, std::nullopt},
        {"XFCE", P::accessibility, std::nullopt},         {"", P::microphone, std::nullopt},
        {"X-Cinnamon", P::microphone, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> started;
        SettingsPaneOpener opener({c.desktop, {bin.string()}}, [&](const std::vector<std::string>& argv) {
            started.push_back(argv);
            return true;
        });
        opener.openPrivacySettings(c.pane);
        opener.openAutomationSettings();
        opener.openDictationSettings();
        if (c.page) {
            ASSERT_EQ(started.size(), 1u) << c.desktop;
            EXPECT_EQ(started[0].back(), *c.page);
            EXPECT_TRUE(fs::path(started[0].front()).is_absolute());
        } else {
            EXPECT_TRUE(started.empty()) << c.desktop;
        }
    }
}

TEST(SettingsPaneOpener, NothingWhenTheProgramIsNotOnThePath) {
    testing::TempDir folder;
    int starts = 0;
    SettingsPaneOpener opener({"GNOME", {(folder / "bin").string()}}, [&](const std::vector<std::string>&) {
        ++starts;
        return true;
    });
    opener.openPrivacySettings(PrivacySettingsPane::accessibility);
    EXPECT_EQ(starts, 0);
}

}  // namespace
}  // namespace corvanta
