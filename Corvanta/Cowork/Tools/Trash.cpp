#include "Cowork/Tools/Trash.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace corvanta::cowork {

namespace fs = std::filesystem;

fs::path coworkTrashDirectory(const WorkspaceDir& folder) {
    const fs::path trash = folder.path() / std::string(kCoworkTrashFolderName);
    if (const std::optional<struct stat> info = folder.linkStatus(trash, WorkspaceDir::Links::refuse)) {
        // A symbolic link is refused too: it could lead the moved items out of the workspace.
        if (!S_ISDIR(info->st_mode)) throw CoworkError(CoworkError::Kind::invalidPath);
    }
    // Made, or left, no more open than the workspace's top.
    folder.makeAgentFolders(trash);
    return trash;
}

fs::path coworkTrashDirectory(const fs::path& workspace) { return coworkTrashDirectory(WorkspaceDir(workspace)); }

namespace {

// Whether every folder on the way to the item (`inner`, below the workspace) lets group and
// others at least as far as the trash folder (open as `trash`) does, so that the item lies no
// more open there than where it lay.
bool asOpenAsTheTrash(const WorkspaceDir& folder, const std::string& inner, int trash) {
    struct stat info {};
    if (::fstat(trash, &info) != 0) return false;
    const mode_t open = info.st_mode & (S_IRWXG | S_IRWXO);
    std::string way;
    for (const fs::path& part : fs::path(inner)) {
        way += (way.empty() ? "" : "/") + part.string();
        const FileDescriptor on(openBeneath(folder.descriptor(), way, O_PATH | O_DIRECTORY));
        if (!on || (open & ~keepingAllowance(on.get())) != 0) return false;
    }
    return true;
}

// Moves the item into the trash and returns where it went; nullopt when no free name is left.
// Where the trash folder is as closed as the folders the item lay in, it goes flat under its name
// (a free numbered one on a clash); else, in a new folder of its own ("deleted_<stamp>"), under its
// path below the workspace, every folder on the way as closed as the one it stands for.
std::optional<fs::path> keepInTrash(const fs::path& item, const WorkspaceDir& folder, const fs::path& trash,
                                    WorkspaceDir::Links itemLinks) {
    const std::optional<std::string> relative = folder.relativePath(standardizedPath(item).parent_path(), itemLinks);
    if (!relative) throwFileError("outside the workspace", EXDEV, item);
    const FileDescriptor trashFolder = folder.open(trash, O_PATH | O_DIRECTORY, 0, WorkspaceDir::Links::refuse);
    std::optional<fs::path> destination;
    if (asOpenAsTheTrash(folder, *relative, trashFolder.get())) {
        destination = folder.uniqueDestination(trash / standardizedPath(item).filename(), WorkspaceDir::Links::refuse);
        if (!destination) return std::nullopt;
    } else {
        const std::optional<fs::path> own =
            folder.uniqueDestination(trash / stampedFolderName("deleted_"), WorkspaceDir::Links::refuse);
        if (!own) return std::nullopt;
        folder.makeAgentFolders(*own);
        folder.makeKeepingFolders(*own, *relative);
        destination = *own / *relative / standardizedPath(item).filename();
    }
    folder.move(item, *destination, itemLinks, WorkspaceDir::Links::refuse);
    return destination;
}

}  // namespace

fs::path moveItemToShadowTrash(const fs::path& item, const WorkspaceDir& folder, WorkspaceDir::Links itemLinks) {
    const std::optional<fs::path> destination = keepInTrash(item, folder, coworkTrashDirectory(folder), itemLinks);
    if (!destination) throw CoworkError(CoworkError::Kind::invalidPath);
    return *destination;
}

fs::path moveItemToShadowTrash(const fs::path& item, const fs::path& workspace) {
    return moveItemToShadowTrash(item, WorkspaceDir(workspace));
}

ToolResult deleteFileTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> argument = firstStringArgument(
        arguments, {"path", "target", "file", "target_file", "targetFile", "file_path", "filePath", "filename", "file_name"});
    if (!argument) return errorResult("Missing path.");
    const fs::path target = resolvePathArgument(*argument, workspace);
    if (target == standardizedPath(workspace)) return errorResult("Refusing to delete workspace root.");
    const WorkspaceDir folder(workspace);
    const fs::path trash = coworkTrashDirectory(folder);
    if (isInsideWorkspace(target, trash)) return errorResult("Path is already in Vodiro trash.");
    if (!folder.exists(target)) return errorResult("Path does not exist at " + shownPath(target) + ".");
    std::optional<fs::path> destination;
    try {
        destination = keepInTrash(target, folder, trash, WorkspaceDir::Links::followInside);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    if (!destination) return errorResult("Could not resolve unique name for trash item.");
    return ToolResult{"Moved " + shownPath(target) + " to Vodiro trash at " + shownRelativePath(*destination, workspace) + ".",
                      {*destination}};
}

}  // namespace corvanta::cowork
