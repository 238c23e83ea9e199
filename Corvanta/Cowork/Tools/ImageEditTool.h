#pragma once

// edit_image: one workspace image changed by a written instruction through the gateway, written
// over the source, to a named output, or beside the source as "<name>_edited".

#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvanta::cowork {

// The argument keys of an edit instruction, in order of preference.
inline constexpr std::array<std::string_view, 7> kEditInstructionKeys = {
    "prompt", "instruction", "edit_prompt", "editPrompt", "request", "content", "text"};

// "replace", or "overwrite" when "replace" is absent; by default on exactly when no output is
// given.
bool replaceArgument(const ToolArgs& arguments, bool hasOutput);

// The edit the gateway makes of one image (1024 x 1024, no seed, no enhancement, "hd").
std::string requestImageEdit(const ToolContext& context, const std::string& instruction, const std::string& image);

// Loads the image named by the path keys, has it edited and writes the result: to the output
// (an existing folder, or a missing one written with a trailing "/", receives the source's name),
// else over the source when replacing, else to a free "<name>_edited" copy. Without replace
// nothing existing is overwritten. Gateway failures and path refusals are thrown.
ToolResult editImageTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                         const ToolContext& context);

}  // namespace corvanta::cowork
