#include "Cowork/RunFiles.h"

#include "Cowork/CoworkShared.h"

namespace corvanta::cowork {

namespace {

// One spelling per file, so that paths reported by tools compare with the walked ones.
std::filesystem::path canonicalForm(const std::filesystem::path& file) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(file, error);
    return error ? file.lexically_normal() : canonical;
}

}  // namespace

bool RecentFiles::add(const std::string& path) {
    if (!seen_.insert(path).second) return false;
    paths_.push_back(path);
    if (paths_.size() > kMaxRecentFiles) {
        seen_.erase(paths_.front());
        paths_.erase(paths_.begin());
    }
    return true;
}

InitialFiles::InitialFiles(const std::filesystem::path& workspace) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator walk(workspace, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::path name = walk->path().filename();
        std::error_code typeError;
        if (walk.depth() == 0 && walk->is_directory(typeError) &&
            (name == kCoworkFolderName || name == kCoworkTrashFolderName)) {
            walk.disable_recursion_pending();
            continue;
        }
        if (walk->is_regular_file(typeError)) files_.insert(canonicalForm(walk->path()));
    }
}

bool InitialFiles::createdByRun(const std::filesystem::path& file) const {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return false;
    return !files_.contains(canonicalForm(file));
}

}  // namespace corvanta::cowork
