#include "Notch/NotchPaths.h"

#include <filesystem>

namespace corvanta {

namespace {

// The lexically normal form without a trailing separator ("/a/b/" and "/a/./b" both give "/a/b").
std::string standardized(std::string_view path) {
    std::string normal = std::filesystem::path(std::string(path)).lexically_normal().generic_string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

}  // namespace

std::string displayPath(std::string_view path, const std::optional<std::string>& workspace) {
    if (!workspace || workspace->empty()) {
        return std::string(path);
    }
    const std::string file = standardized(path);
    const std::string root = standardized(*workspace);
    if (file == root) {
        return ".";
    }
    const std::string prefix = root == "/" ? root : root + "/";
    if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0) {
        return file.substr(prefix.size());
    }
    return std::string(path);
}

std::string abbreviatingHome(std::string_view path, std::string_view home) {
    if (home.empty() || path.substr(0, home.size()) != home) {
        return std::string(path);
    }
    return "~" + std::string(path.substr(home.size()));
}

}  // namespace corvanta
