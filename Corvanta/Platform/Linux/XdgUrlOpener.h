#pragma once

#include "Platform/UrlOpener.h"

namespace corvanta {

// Opens addresses and folders with xdg-open, started with an argument vector (never through a
// shell). Addresses must be http, https or mailto; paths must exist and are passed absolute, so
// neither can be read as an option of xdg-open.
class XdgUrlOpener final : public UrlOpener {
public:
    bool openUrl(const std::string& url) override;
    bool openPath(const std::filesystem::path& path) override;
    // Through GIO's desktop-entry launcher (GDesktopAppInfo).
    bool launchApplication(const std::filesystem::path& desktopEntry) override;

    // Whether an address may be handed to the desktop's opener.
    static bool isOpenableUrl(const std::string& url);
};

}  // namespace corvanta
