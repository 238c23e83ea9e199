#include "Notch/QuickFiles.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "Platform/UrlOpener.h"

namespace corvanta {

namespace {

std::filesystem::path normal(const std::filesystem::path& path) {
    std::filesystem::path result = path.lexically_normal();
    if (!result.has_filename() && result.has_parent_path() && result != result.root_path()) result = result.parent_path();
    return result;
}

bool liesIn(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::filesystem::path relative = normal(path).lexically_relative(normal(folder));
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::vector<std::string> existingQuickFiles(const std::vector<std::string>& stored,
                                            const std::function<bool(const std::string&)>& exists) {
    std::vector<std::string> kept;
    for (const std::string& path : stored)
        if (exists(path)) kept.push_back(path);
    return kept;
}

std::vector<std::string> withDroppedQuickFiles(std::vector<std::string> current, const std::vector<std::string>& dropped) {
    for (const std::string& path : dropped)
        if (std::find(current.begin(), current.end(), path) == current.end()) current.push_back(path);
    return current;
}

std::vector<std::filesystem::path> xdgApplicationFolders() {
    std::vector<std::filesystem::path> folders;
    std::filesystem::path dataHome = environment("XDG_DATA_HOME");
    if (!dataHome.is_absolute()) {
        const std::string home = environment("HOME");
        if (!home.empty()) dataHome = std::filesystem::path(home) / ".local/share";
    }
    if (dataHome.is_absolute()) folders.push_back(dataHome / "applications");
    std::string dataDirs = environment("XDG_DATA_DIRS");
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    std::stringstream parts(dataDirs);
    for (std::string part; std::getline(parts, part, ':');) {
        const std::filesystem::path folder(part);
        if (folder.is_absolute()) folders.push_back(folder / "applications");
    }
    return folders;
}

QuickFileOpening quickFileOpening(const std::filesystem::path& path, bool isExecutableFile,
                                  const std::vector<std::filesystem::path>& applicationFolders) {
    if (path.extension() == ".desktop") {
        const bool inApplications = std::any_of(applicationFolders.begin(), applicationFolders.end(),
                                                [&](const std::filesystem::path& folder) { return liesIn(path, folder); });
        return inApplications ? QuickFileOpening::launch : QuickFileOpening::reveal;
    }
    return isExecutableFile ? QuickFileOpening::reveal : QuickFileOpening::open;
}

void openFileURL(UrlOpener* opener, const std::optional<std::filesystem::path>& url) {
    if (opener != nullptr && url && !url->empty()) opener->openPath(*url);
}

bool openQuickFile(UrlOpener& opener, const std::filesystem::path& path,
                   const std::vector<std::filesystem::path>& applicationFolders) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    const bool executable = !error && std::filesystem::is_regular_file(status) &&
                            (status.permissions() & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_exec)) != std::filesystem::perms::none;
    switch (quickFileOpening(path, executable, applicationFolders)) {
        case QuickFileOpening::launch: return opener.launchApplication(path);
        case QuickFileOpening::reveal: return opener.openPath(normal(path).parent_path());
        case QuickFileOpening::open: return opener.openPath(path);
    }
    return false;
}

}  // namespace corvanta
