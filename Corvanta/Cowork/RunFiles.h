#pragma once

// The files a Vodiro run created or changed, and the files its workspace held when it began.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace corvanta::cowork {

// Full paths in first-seen order without repeats, at most kMaxRecentFiles (the oldest leaves
// first; a path that left may come back at the end).
class RecentFiles {
public:
    // Appends the path unless it is listed; returns whether it was appended.
    bool add(const std::string& path);
    bool add(const std::filesystem::path& path) { return add(path.string()); }

    const std::vector<std::string>& paths() const { return paths_; }
    bool empty() const { return paths_.empty(); }

private:
    std::vector<std::string> paths_;
    std::set<std::string> seen_;
};

// The regular files a workspace held before a run touched it (outside .cowork and
// .cowork_trash), so that later steps can tell the run's own files from the user's.
class InitialFiles {
public:
    InitialFiles() = default;
    // Walks the workspace; unreadable entries are skipped.
    explicit InitialFiles(const std::filesystem::path& workspace);

    // True when the file exists now and did not exist when the run began.
    bool createdByRun(const std::filesystem::path& file) const;

private:
    std::set<std::filesystem::path> files_;
};

}  // namespace corvanta::cowork
