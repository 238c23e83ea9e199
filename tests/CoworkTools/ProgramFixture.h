#pragma once

// Helpers for tests that start outside programs: small executable scripts and a $PATH that is
// restored when the test ends.

#include "Cowork/Tools/CommandRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/types.h>

namespace corvanta::cowork::testing {

// Commands run in `folder` with the default limits.
inline CommandSetting settingIn(const std::filesystem::path& folder) {
    CommandSetting setting;
    setting.folder = folder;
    return setting;
}

// Writes an executable file (mode 0755).
inline void writeProgram(const std::filesystem::path& file, const std::string& script) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << script;
    std::filesystem::permissions(file, std::filesystem::perms(0755));
}

// Sets $PATH (or unsets it for nullopt) and puts the old value back on destruction.
class ScopedPath {
public:
    explicit ScopedPath(const std::optional<std::string>& path) {
        if (const char* old = std::getenv("PATH")) saved_ = old;
        if (path) {
            setenv("PATH", path->c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }
    ~ScopedPath() {
        if (saved_) {
            setenv("PATH", saved_->c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    std::optional<std::string> saved_;
};

// True once the process no longer runs (gone, or a zombie waiting for its reaper), waiting up to
// two seconds for it.
inline bool processEnds(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        if (kill(pid, 0) != 0) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace corvanta::cowork::testing
