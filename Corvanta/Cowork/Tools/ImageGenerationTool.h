#pragma once

// generate_image: a new image from a text prompt, saved in the workspace without replacing
// anything.

#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <filesystem>

namespace corvanta::cowork {

// Asks the gateway for one image (width and height 256…2048, default 1024) and saves it as
// "<name>.<detected extension>" (name default "generated_image_<unix seconds>", "/" and "\" made
// "_") in the output path (a folder, or the file itself), else the output folder, else the
// workspace; an existing file is never replaced (a free numbered name is taken). Gateway failures
// and path refusals are thrown.
ToolResult generateImageTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                             const ToolContext& context);

}  // namespace corvanta::cowork
