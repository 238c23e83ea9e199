#include "Storage/WorkspaceBookmark.h"

#include "Foundation/Json.h"

#include <cstdint>
#include <sys/stat.h>

namespace corvanta {
namespace {

struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

std::optional<FolderIdentity> identityOf(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return FolderIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<std::string> makeWorkspaceBookmark(const std::filesystem::path& folder) {
    if (!folder.is_absolute()) return std::nullopt;
    const std::optional<FolderIdentity> identity = identityOf(folder);
    if (!identity) return std::nullopt;
    Json bookmark = {{"path", folder.string()}, {"device", identity->device}, {"inode", identity->inode}};
    return dumpCompact(bookmark);
}

std::optional<ResolvedWorkspaceBookmark> resolveWorkspaceBookmark(std::string_view bookmark) {
    const Expected<Json> parsed = parseJson(bookmark);
    if (!parsed) return std::nullopt;
    const std::optional<std::string> path = getString(*parsed, "path");
    const std::optional<std::uint64_t> device = getInt<std::uint64_t>(*parsed, "device");
    const std::optional<std::uint64_t> inode = getInt<std::uint64_t>(*parsed, "inode");
    if (!path || path->empty() || path->front() != '/' || !device || !inode) return std::nullopt;

    const std::optional<FolderIdentity> current = identityOf(*path);
    const bool same = current && current->device == *device && current->inode == *inode;
    return ResolvedWorkspaceBookmark{std::filesystem::path(*path), !same};
}

}  // namespace corvanta
