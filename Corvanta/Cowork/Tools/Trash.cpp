#include "Cowork/Tools/Trash.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"

#include <sys/stat.h>

namespace corvanta::cowork {

namespace fs = std::filesystem;

fs::path coworkTrashDirectory(const WorkspaceDir& folder) {
    const fs::path trash = folder.path() / std::string(kCoworkTrashFolderName);
    if (const std::optional<struct stat> info = folder.linkStatus(trash, WorkspaceDir::Links::refuse)) {
        // A symbolic link is refused too: it could lead the moved items out of the workspace.
        if (!S_ISDIR(info->st_mode)) throw CoworkError(CoworkError::Kind::invalidPath);
        return trash;
    }
    folder.makeFolders(trash, WorkspaceDir::Links::refuse);
    return trash;
}

fs::path coworkTrashDirectory(const fs::path& workspace) { return coworkTrashDirectory(WorkspaceDir(workspace)); }

fs::path moveItemToShadowTrash(const fs::path& item, const WorkspaceDir& folder, WorkspaceDir::Links itemLinks) {
    const fs::path trash = coworkTrashDirectory(folder);
    const std::optional<fs::path> destination =
        folder.uniqueDestination(trash / standardizedPath(item).filename(), WorkspaceDir::Links::refuse);
    if (!destination) throw CoworkError(CoworkError::Kind::invalidPath);
    folder.move(item, *destination, itemLinks, WorkspaceDir::Links::refuse);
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
    if (!folder.exists(target)) return errorResult("Path does not exist at " + target.string() + ".");
    const std::optional<fs::path> destination =
        folder.uniqueDestination(trash / target.filename(), WorkspaceDir::Links::refuse);
    if (!destination) return errorResult("Could not resolve unique name for trash item.");
    try {
        folder.move(target, *destination, WorkspaceDir::Links::followInside, WorkspaceDir::Links::refuse);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    return ToolResult{"Moved " + target.string() + " to Vodiro trash at " + workspaceRelativePath(*destination, workspace) + ".",
                      {*destination}};
}

}  // namespace corvanta::cowork
