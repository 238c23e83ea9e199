#pragma once

#include "Platform/UrlOpener.h"

#include <vector>

namespace corvanta {

// Records what was opened. Main loop only.
class FakeUrlOpener : public UrlOpener {
public:
    bool openUrl(const std::string& url) override {
        urls.push_back(url);
        return succeeds;
    }
    bool openPath(const std::filesystem::path& path) override {
        paths.push_back(path);
        return succeeds;
    }

    bool launchApplication(const std::filesystem::path& desktopEntry) override {
        launched.push_back(desktopEntry);
        return succeeds;
    }

    bool succeeds = true;
    std::vector<std::string> urls;
    std::vector<std::filesystem::path> paths;
    std::vector<std::filesystem::path> launched;
};

}  // namespace corvanta
