#pragma once

// search_img: image results of the metasearch client downloaded into a workspace folder.

#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::cowork {

// Downloaded image bytes with the extension of their detected format.
struct DownloadedImage {
    std::string bytes;
    std::string extension;
};

// One GET within the tools' HTTP limits; nullopt for a transport failure, a status outside
// 200…299, or a body that is no recognised image.
std::optional<DownloadedImage> downloadImage(std::string_view url, const ToolContext& context);

// Asks for `top_k` (default 6, at least 1) image results for the query and downloads them one
// after the other into the output folder (default the workspace, created when missing) as
// "<sanitised title or image>_<position>.<ext>", replacing same-named files. Results that do not
// download as an image are skipped; write failures are listed. Search failures and path refusals
// are thrown.
ToolResult searchImagesTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                            const ToolContext& context);

}  // namespace corvanta::cowork
