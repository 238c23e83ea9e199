#pragma once

// analyze_image: asks a vision model about one image of the workspace and answers with its reply.

#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace corvanta::cowork {

// The argument keys that name the one image file an image tool works on, in order of preference.
inline constexpr std::array<std::string_view, 8> kImageFileKeys = {
    "path", "file", "target_file", "targetFile", "file_path", "filePath", "filename", "file_name"};

// The image named by the path keys, checked and loaded, goes to the agent's vision models with
// the question ("question", else "prompt", else "instruction"; the run language's default prompt
// when blank). The reply comes back unchanged; a model failure as "Error: <description>". Path
// refusals are thrown.
ToolResult analyzeImageTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                            const ToolContext& context);

}  // namespace corvanta::cowork
