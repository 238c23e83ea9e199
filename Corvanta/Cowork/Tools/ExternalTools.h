#pragma once

// Routing for the tools that reach outside the workspace's files: web search and page fetch,
// history compression, spreadsheet and document conversion, text export and terminal commands.

#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace corvanta::cowork {

// The result of the tool the (normalised) action names; nullopt when it names none of these
// tools. Passes on what the tools throw.
std::optional<ToolResult> runExternalTool(std::string_view action, const ToolArgs& arguments,
                                          const std::filesystem::path& workspace, bool webSearchEnabled,
                                          const ToolContext& context);

}  // namespace corvanta::cowork
