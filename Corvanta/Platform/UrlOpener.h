#pragma once

#include <filesystem>
#include <string>

namespace corvanta {

// Opens web addresses and folders in the user's preferred application (Linux: xdg-open).
// Main loop only; returns at once without waiting for the application.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Opens an http, https or mailto address. False, starting nothing, for any other scheme or
    // when the opener cannot be started.
    virtual bool openUrl(const std::string& url) = 0;
    // Opens a folder (or file) in the file manager. False when it does not exist or the opener
    // cannot be started.
    virtual bool openPath(const std::filesystem::path& path) = 0;
    // Starts the application a desktop entry (.desktop file) describes, as the desktop's launcher
    // would; its command line is never handed to a shell. False when the entry cannot be read or
    // the application cannot be started. Callers decide which entries may be launched.
    virtual bool launchApplication(const std::filesystem::path& desktopEntry) = 0;
};

}  // namespace corvanta
