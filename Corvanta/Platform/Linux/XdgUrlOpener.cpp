#include "Platform/Linux/XdgUrlOpener.h"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "Foundation/Log.h"
#include "Platform/Linux/ChildProcess.h"

namespace corvanta {

namespace {

constexpr const char* kLogTag = "Workspace";

bool open(const std::string& argument) {
    if (process::startDetached({"xdg-open", argument})) return true;
    log(kLogTag, "xdg-open could not be started");
    return false;
}

}  // namespace

bool XdgUrlOpener::isOpenableUrl(const std::string& url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool controlFree = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    if (!controlFree) return false;
    if (scheme == "mailto") return url.size() > colon + 1;
    return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
}

bool XdgUrlOpener::openUrl(const std::string& url) {
    if (!isOpenableUrl(url)) {
        log(kLogTag, "refused to open an address that is not http, https or mailto");
        return false;
    }
    return open(url);
}

bool XdgUrlOpener::openPath(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error || !std::filesystem::exists(absolute, error)) {
        log(kLogTag, "cannot open " + path.string() + ": it does not exist");
        return false;
    }
    return open(absolute.string());
}

bool XdgUrlOpener::launchApplication(const std::filesystem::path& desktopEntry) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(desktopEntry, error);
    if (error || !std::filesystem::is_regular_file(absolute, error)) {
        log(kLogTag, "cannot launch " + desktopEntry.string() + ": no such desktop entry");
        return false;
    }
    const std::unique_ptr<GDesktopAppInfo, decltype(&g_object_unref)> info(
        g_desktop_app_info_new_from_filename(absolute.c_str()), g_object_unref);
    if (!info) {
        log(kLogTag, "cannot launch " + absolute.string() + ": not a valid desktop entry");
        return false;
    }
    GError* launchError = nullptr;
    if (!g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &launchError)) {
        log(kLogTag, "cannot launch " + absolute.string() + ": " +
                         (launchError != nullptr ? launchError->message : "unknown error"));
        if (launchError != nullptr) g_error_free(launchError);
        return false;
    }
    return true;
}

}  // namespace corvanta
