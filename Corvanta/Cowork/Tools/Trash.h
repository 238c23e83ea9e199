#pragma once

// The Vodiro trash: the agent never deletes; delete_file (and a restore that replaces items) moves
// the item into ".cowork_trash" inside the workspace, flat, under a free numbered name on a clash.

#include "Cowork/Tools/ToolTypes.h"
#include "Cowork/Tools/WorkspaceDir.h"

#include <filesystem>

namespace corvanta::cowork {

// The trash folder, created when missing. Throws CoworkError(invalidPath) when something that is
// not a real folder (a file or a symbolic link) stands at its path, or the creation's error.
std::filesystem::path coworkTrashDirectory(const std::filesystem::path& workspace);
std::filesystem::path coworkTrashDirectory(const WorkspaceDir& workspace);

// Moves an existing item into the trash and returns where it went. Throws the trash folder's
// failure, CoworkError(invalidPath) when no free name is left, or the move's error. `itemLinks` says
// whether links inside the workspace may lead to the item (its last component is never followed).
std::filesystem::path moveItemToShadowTrash(const std::filesystem::path& item, const std::filesystem::path& workspace);
std::filesystem::path moveItemToShadowTrash(const std::filesystem::path& item, const WorkspaceDir& workspace,
                                            WorkspaceDir::Links itemLinks = WorkspaceDir::Links::followInside);

// delete_file / delete / remove / rm.
ToolResult deleteFileTool(const ToolArgs& arguments, const std::filesystem::path& workspace);

}  // namespace corvanta::cowork
