#pragma once

#include "Foundation/Expected.h"

#include <filesystem>
#include <map>
#include <string>

namespace corvanta {

// Where the program keeps its files:
// - the user-defaults file `defaults.json` in `$XDG_CONFIG_HOME/Corvanta` (`~/.config` when the
//   variable is unset, empty or not an absolute path);
// - the application-support folder `$XDG_DATA_HOME/Corvanta` (`~/.local/share` likewise), which
//   holds scenes.json, history.json, history-images, the notes and every other store's files.
struct StoragePaths {
    std::filesystem::path configFolder;
    std::filesystem::path applicationSupportFolder;

    std::filesystem::path defaultsFile() const { return configFolder / "defaults.json"; }
    // The folder an older version used for the application-support files, beside the current one.
    std::filesystem::path legacyApplicationSupportFolder() const {
        return applicationSupportFolder.parent_path() / "Ostaveil";
    }

    // The folders below two base folders (XDG_CONFIG_HOME and XDG_DATA_HOME); tests use this with
    // a temporary folder.
    static StoragePaths underBases(const std::filesystem::path& configHome,
                                   const std::filesystem::path& dataHome);
    // The folders for an environment given as name/value pairs (XDG_CONFIG_HOME, XDG_DATA_HOME,
    // HOME). Without HOME the password database names the home folder.
    static StoragePaths fromEnvironment(const std::map<std::string, std::string>& environment);
    // The folders for this process's environment.
    static StoragePaths fromProcessEnvironment();
};

// Makes sure the application-support folder exists (mode 0700 when it is created). When it does
// not exist yet and the older "Ostaveil" folder does, that folder is renamed into its place, so
// the move happens at most once and never replaces anything. Fails only when the folder can
// neither be moved into place nor created.
Expected<void> prepareApplicationSupportFolder(const StoragePaths& paths);

}  // namespace corvanta
