#pragma once

// Routing for the image tools: analysis, generation, single and batch editing, and image search.

#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace corvanta::cowork {

// The result of the image tool the (normalised) action names; nullopt when it names none of
// them. Passes on what the tools throw (path refusals, gateway and search failures).
std::optional<ToolResult> runImageTool(std::string_view action, const ToolArgs& arguments,
                                       const std::filesystem::path& workspace, const ToolContext& context);

}  // namespace corvanta::cowork
