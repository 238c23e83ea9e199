#include "Platform/SettingsPaneOpener.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "Foundation/Subprocess.h"
#include "Foundation/Text.h"

namespace corvanta {

namespace {

enum class Desktop { gnome, kde, other };

// XDG_CURRENT_DESKTOP is a colon-separated list, most specific first ("ubuntu:GNOME").
Desktop desktopOf(std::string_view current) {
    std::size_t start = 0;
    while (start <= current.size()) {
        const std::size_t end = std::min(current.find(':', start), current.size());
        const std::string name = text::lowercased(text::trimmed(current.substr(start, end - start)));
        start = end + 1;
        if (name == "gnome" || name == "gnome-classic" || name == "gnome-flashback") return Desktop::gnome;
        if (name == "kde") return Desktop::kde;
    }
    return Desktop::other;
}

}  // namespace

SettingsPaneOpener::Environment SettingsPaneOpener::processEnvironment() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return {desktop != nullptr ? desktop : "", process::searchPathFolders()};
}

SettingsPaneOpener::SettingsPaneOpener(Environment environment, Launcher launcher)
    : environment_(std::move(environment)), launcher_(std::move(launcher)) {
    if (!launcher_) launcher_ = [](const std::vector<std::string>& argv) { return process::spawnDetached(argv); };
}

std::optional<std::vector<std::string>> SettingsPaneOpener::privacyCommand(PrivacySettingsPane pane) const {
    if (pane == PrivacySettingsPane::screenCapture) return std::nullopt;
    std::string program;
    std::string page;
    switch (desktopOf(environment_.currentDesktop)) {
        case Desktop::gnome:
            program = "gnome-control-center";
            page = pane == PrivacySettingsPane::accessibility ? "universal-access" : "microphone";
            break;
        case Desktop::kde:
            program = "systemsettings";
            page = pane == PrivacySettingsPane::accessibility ? "kcm_access" : "kcm_pulseaudio";
            break;
        case Desktop::other: return std::nullopt;
    }
    const std::optional<std::filesystem::path> found = process::findExecutableIn(environment_.searchPath, program);
    if (!found) return std::nullopt;
    return std::vector<std::string>{found->string(), page};
}

void SettingsPaneOpener::openPrivacySettings(PrivacySettingsPane pane) {
    if (const auto argv = privacyCommand(pane)) launcher_(*argv);
}

// Linux desktops have no per-application automation permission and no system dictation page.
void SettingsPaneOpener::openAutomationSettings() {}
void SettingsPaneOpener::openDictationSettings() {}

}  // namespace corvanta
