#include "Cowork/Tools/ImageSearchTool.h"

#include "AI/SearxngService.h"
#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/ImageFiles.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Http.h"
#include "Foundation/ImageSniffer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kDefaultResultCount = 6;
constexpr std::chrono::milliseconds kDownloadTimeout{std::chrono::seconds(60)};

}  // namespace

std::optional<DownloadedImage> downloadImage(std::string_view url, const ToolContext& context) {
    http::Request request;
    request.url = std::string(url);
    request.idleTimeout = context.services.httpIdleTimeout;
    request.deadline = context.services.httpDeadline.count() > 0 ? std::min(context.services.httpDeadline, kDownloadTimeout)
                                                                 : kDownloadTimeout;
    http::Result result = http::perform(request, context.stop);
    if (!result || result->status < 200 || result->status > 299) return std::nullopt;
    const auto type = sniffImageType(result->body);
    if (!type) return std::nullopt;
    return DownloadedImage{std::move(result).response().body, std::string(type->fileExtension)};
}

ToolResult searchImagesTool(const ToolArgs& arguments, const fs::path& workspace, const ToolContext& context) {
    const auto query = firstStringArgument(arguments, {"query", "q", "keyword", "keywords"});
    if (!query) return errorResult("Missing query.");
    const std::int64_t count =
        std::max<std::int64_t>(1, intArgument(firstPresent(arguments, {"top_k", "topK", "limit"}), kDefaultResultCount));
    const auto outputText = firstStringArgument(arguments, {"output_dir", "outputDir", "output", "to", "path"});
    const fs::path folder = resolvePathArgument(outputText.value_or(workspace.string()), workspace);
    if (context.services.searxng == nullptr) return errorResult("search_img is not available.");

    const int limit = static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
    const std::vector<SearxngImageResult> results = context.services.searxng->searchImages(*query, limit, context.stop);
    if (results.empty()) return ToolResult{"No images found.", {}};
    const WorkspaceDir root(workspace);
    if (!root.exists(folder)) root.makeFolders(folder);

    std::vector<fs::path> saved;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const SearxngImageResult& result = results[i];
        const auto image = downloadImage(result.imageURL, context);
        if (!image) continue;
        const std::string name = sanitizedFileName(result.title).value_or("image") + "_" + std::to_string(i + 1) + "." +
                                 image->extension;
        const fs::path file = folder / name;
        try {
            writeImageData(root, image->bytes, file);
        } catch (const std::exception& failure) {
            lines.push_back("Error: " + describeFailure(failure) + " for " + result.imageURL);
            continue;
        }
        saved.push_back(file);
        lines.push_back(shownRelativePath(file, workspace) + " <- " + result.imageURL);
    }
    if (saved.empty()) return ToolResult{"No images downloaded.", {}};
    std::string text = "Downloaded " + std::to_string(saved.size()) + " image(s) to " + shownPath(folder) + ".";
    for (const std::string& line : lines) text += "\n" + line;
    return ToolResult{std::move(text), std::move(saved)};
}

}  // namespace corvanta::cowork
