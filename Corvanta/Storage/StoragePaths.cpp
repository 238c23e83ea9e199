#include "Storage/StoragePaths.h"

#include "Foundation/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvanta {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "Corvanta";

std::string environmentValue(const std::map<std::string, std::string>& environment, const std::string& name) {
    auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
}

fs::path homeFolder(const std::map<std::string, std::string>& environment) {
    std::string home = environmentValue(environment, "HOME");
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback below home.
fs::path baseFolder(const std::map<std::string, std::string>& environment, const std::string& variable,
                    const fs::path& fallbackBelowHome) {
    fs::path value = environmentValue(environment, variable);
    if (!value.empty() && value.is_absolute()) return value;
    return homeFolder(environment) / fallbackBelowHome;
}

}  // namespace

StoragePaths StoragePaths::underBases(const fs::path& configHome, const fs::path& dataHome) {
    return {configHome / kFolderName, dataHome / kFolderName};
}

StoragePaths StoragePaths::fromEnvironment(const std::map<std::string, std::string>& environment) {
    return underBases(baseFolder(environment, "XDG_CONFIG_HOME", ".config"),
                      baseFolder(environment, "XDG_DATA_HOME", fs::path(".local") / "share"));
}

StoragePaths StoragePaths::fromProcessEnvironment() {
    std::map<std::string, std::string> environment;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
        if (const char* value = std::getenv(name)) environment[name] = value;
    }
    return fromEnvironment(environment);
}

Expected<void> prepareApplicationSupportFolder(const StoragePaths& paths) {
    const fs::path& folder = paths.applicationSupportFolder;
    std::error_code error;
    if (fs::exists(fs::symlink_status(folder, error))) return {};

    const fs::path legacy = paths.legacyApplicationSupportFolder();
    if (fs::is_directory(fs::status(legacy, error))) {
        // rename() refuses to replace anything but an empty folder, so even a folder created
        // meanwhile by someone else never loses its contents.
        if (std::rename(legacy.c_str(), folder.c_str()) == 0) {
            log("Storage", "moved the application-support folder from " + legacy.string() + " to " + folder.string());
            return {};
        }
        log("Storage", "could not move " + legacy.string() + " to " + folder.string() + ": " + std::strerror(errno));
    }

    fs::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const int code = errno;
        return Failure{"cannot create " + folder.string() + ": " + std::strerror(code), code};
    }
    return {};
}

}  // namespace corvanta
