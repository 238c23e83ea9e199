#include "Cowork/Tools/Trash.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/WorkspacePaths.h"

#include <sys/stat.h>

namespace corvanta::cowork {

namespace fs = std::filesystem;

fs::path coworkTrashDirectory(const fs::path& workspace) {
    const fs::path trash = workspace / std::string(kCoworkTrashFolderName);
    struct stat info {};
    if (::lstat(trash.c_str(), &info) == 0) {
        // A symbolic link is refused too: it could lead the moved items out of the workspace.
        if (!S_ISDIR(info.st_mode)) throw CoworkError(CoworkError::Kind::invalidPath);
        return trash;
    }
    fs::create_directories(trash);
    return trash;
}

fs::path moveItemToShadowTrash(const fs::path& item, const fs::path& workspace) {
    const fs::path trash = coworkTrashDirectory(workspace);
    const std::optional<fs::path> destination = uniqueDestinationURL(trash / standardizedPath(item).filename());
    if (!destination) throw CoworkError(CoworkError::Kind::invalidPath);
    moveItemNoReplace(item, *destination);
    return *destination;
}

ToolResult deleteFileTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> argument = firstStringArgument(
        arguments, {"path", "target", "file", "target_file", "targetFile", "file_path", "filePath", "filename", "file_name"});
    if (!argument) return errorResult("Missing path.");
    const fs::path target = resolvePathArgument(*argument, workspace);
    if (target == standardizedPath(workspace)) return errorResult("Refusing to delete workspace root.");
    const fs::path trash = coworkTrashDirectory(workspace);
    if (isInsideWorkspace(target, trash)) return errorResult("Path is already in Vodiro trash.");
    if (!itemExists(target)) return errorResult("Path does not exist at " + target.string() + ".");
    const std::optional<fs::path> destination = uniqueDestinationURL(trash / target.filename());
    if (!destination) return errorResult("Could not resolve unique name for trash item.");
    try {
        moveItemNoReplace(target, *destination);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    return ToolResult{"Moved " + target.string() + " to Vodiro trash at " + workspaceRelativePath(*destination, workspace) + ".",
                      {*destination}};
}

}  // namespace corvanta::cowork
