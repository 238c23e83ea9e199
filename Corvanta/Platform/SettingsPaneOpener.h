#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvanta {

// The privacy settings the permission cards lead to.
enum class PrivacySettingsPane { accessibility, screenCapture, microphone };

// Opens the desktop's settings page that belongs to a permission, where the desktop has one: GNOME's
// control center (accessibility, microphone) and KDE's system settings (accessibility, audio).
// Screen capture, automation and dictation have no such page on Linux and open nothing. The
// program is started only when it is found on the search path; nothing is reported either way.
class SettingsPaneOpener {
public:
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

    struct Environment {
        std::string currentDesktop;            // $XDG_CURRENT_DESKTOP, e.g. "ubuntu:GNOME"
        std::vector<std::string> searchPath;   // the folders of $PATH
    };
    // The environment of this process.
    static Environment processEnvironment();

    // Starts programs detached (they outlive the call) unless another launcher is given.
    explicit SettingsPaneOpener(Environment environment, Launcher launcher = {});
    virtual ~SettingsPaneOpener() = default;

    virtual void openPrivacySettings(PrivacySettingsPane pane);
    virtual void openAutomationSettings();
    virtual void openDictationSettings();

    // The argument vector openPrivacySettings() starts (argv[0] a full path), or nullopt.
    std::optional<std::vector<std::string>> privacyCommand(PrivacySettingsPane pane) const;

private:
    Environment environment_;
    Launcher launcher_;
};

}  // namespace corvanta
