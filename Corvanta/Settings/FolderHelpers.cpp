#include "Settings/FolderHelpers.h"

#include <system_error>

#include "Platform/UrlOpener.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {

bool usable(const fs::path& folder) { return !folder.empty() && folder.is_absolute(); }

// Whether `inner` lies below `outer`, both already normal and absolute.
bool strictlyInside(const fs::path& inner, const fs::path& outer) {
    auto outerPart = outer.begin();
    auto innerPart = inner.begin();
    for (; outerPart != outer.end(); ++outerPart, ++innerPart) {
        if (outerPart->empty()) break;  // a trailing separator
        if (innerPart == inner.end() || *innerPart != *outerPart) return false;
    }
    for (; innerPart != inner.end(); ++innerPart)
        if (!innerPart->empty()) return true;
    return false;
}

}  // namespace

void ensureFolderExists(const fs::path& folder) {
    if (!usable(folder)) return;
    std::error_code error;
    if (fs::is_directory(folder, error)) return;
    fs::create_directories(folder, error);
}

void openFolderInFinder(const std::optional<fs::path>& folder, UrlOpener& opener) {
    if (!folder || !usable(*folder)) return;
    ensureFolderExists(*folder);
    opener.openPath(*folder);
}

void removeFolder(const std::optional<fs::path>& folder, const fs::path& applicationSupportFolder) {
    if (!folder || !usable(*folder) || !usable(applicationSupportFolder)) return;
    const fs::path target = folder->lexically_normal();
    if (target.filename().empty() || target.filename() == "..") return;
    std::error_code error;
    // The parent with every link resolved must still be inside (or be) the support folder.
    const fs::path realParent = fs::weakly_canonical(target.parent_path(), error);
    if (error) return;
    const fs::path realSupport = fs::weakly_canonical(applicationSupportFolder, error);
    if (error) return;
    const fs::path realTarget = realParent / target.filename();
    if (!strictlyInside(realTarget, realSupport)) return;
    if (!fs::exists(fs::symlink_status(realTarget, error))) return;
    // remove_all does not follow symbolic links: a link is unlinked, its target stays.
    fs::remove_all(realTarget, error);
}

}  // namespace corvanta
