#include "Foundation/PathLinks.h"

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace corvanta {

namespace fs = std::filesystem;

std::optional<std::string> followLinks(std::string path, std::vector<LinkOnTheWay>& links) {
    path = fs::path(path).lexically_normal().string();
    if (path.empty() || path.front() != '/') return std::nullopt;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    for (int hops = 0; hops < 40; ++hops) {
        bool linked = false;
        for (std::size_t end = 1; end <= path.size() && !linked; ++end) {
            if (end < path.size() && path[end] != '/') continue;
            const std::string prefix = path.substr(0, end);
            struct stat info {};
            if (::lstat(prefix.c_str(), &info) != 0) {
                // A missing end is still where the path leads; a missing folder on the way is not.
                return end == path.size() ? std::optional<std::string>(path) : std::nullopt;
            }
            if (!S_ISLNK(info.st_mode)) continue;
            std::error_code error;
            const fs::path target = fs::read_symlink(prefix, error);
            if (error) return std::nullopt;
            links.push_back({prefix, target.string()});
            const fs::path resolved = (fs::path(prefix).parent_path() / target).lexically_normal();
            path = (resolved / path.substr(std::min(end + 1, path.size()))).lexically_normal().string();
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            linked = true;
        }
        if (!linked) return path;
    }
    return std::nullopt;
}

}  // namespace corvanta
