#include "Cowork/Tools/ImageGenerationTool.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/ImageFiles.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Text.h"
#include "Providers/PollinationsService.h"
#include "Providers/TextHelpers.h"

#include <algorithm>
#include <chrono>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kDefaultImageSide = 1024;
constexpr std::int64_t kMinImageSide = 256;
constexpr std::int64_t kMaxImageSide = 2048;

int imageSide(const ToolArgs& arguments, KeyInit keys) {
    const std::int64_t value = intArgument(firstPresent(arguments, keys), kDefaultImageSide);
    return static_cast<int>(std::clamp(value, kMinImageSide, kMaxImageSide));
}

std::string baseName(const std::optional<std::string>& name) {
    std::string base = name ? *name
                            : "generated_image_" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                                      std::chrono::system_clock::now().time_since_epoch())
                                                                      .count());
    std::replace(base.begin(), base.end(), '/', '_');
    std::replace(base.begin(), base.end(), '\\', '_');
    return base;
}

bool hasOwnExtension(const fs::path& file) { return file.extension().string().size() > 1; }

fs::path destinationOf(const ToolArgs& arguments, const fs::path& workspace, const std::string& fileName,
                       const std::string& extension) {
    if (const auto outputPath = firstStringArgument(
            arguments, {"output_path", "outputPath", "output", "to", "destination", "dest", "path"})) {
        const fs::path resolved = resolvePathArgument(*outputPath, workspace);
        if (WorkspaceDir(workspace).isFolder(resolved) || text::trimmed(*outputPath).ends_with('/')) {
            return resolved / fileName;
        }
        return hasOwnExtension(resolved) ? resolved : fs::path(resolved.string() + "." + extension);
    }
    if (const auto outputFolder = firstStringArgument(
            arguments, {"output_dir", "outputDir", "dir", "directory", "target_dir", "targetDir", "folder"})) {
        return resolvePathArgument(*outputFolder, workspace) / fileName;
    }
    return workspace / fileName;
}

}  // namespace

ToolResult generateImageTool(const ToolArgs& arguments, const fs::path& workspace, const ToolContext& context) {
    const auto prompt = firstStringArgument(arguments, {"prompt", "instruction", "request", "content", "text"});
    if (!prompt) return errorResult("Missing prompt.");
    const int width = imageSide(arguments, {"width", "w"});
    const int height = imageSide(arguments, {"height", "h"});
    const auto name = firstStringArgument(arguments, {"name", "filename", "file_name", "title"});
    if (context.services.gateway == nullptr) return errorResult("generate_image is not available.");

    const std::string image =
        context.services.gateway->generateImage(*prompt, width, height, std::nullopt, false, "hd", context.stop);
    const std::string extension = imageFileExtension(image);
    const std::string fileName = baseName(name) + "." + extension;
    fs::path destination = destinationOf(arguments, workspace, fileName, extension);
    const WorkspaceDir folder(workspace);
    if (folder.exists(destination)) {
        const auto free = folder.uniqueDestination(destination);
        if (!free) return errorResult("Unable to create unique output path.");
        destination = *free;
    }
    try {
        folder.create(destination, image);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    return ToolResult{"Generated image saved to " + shownPath(destination) + ".", {destination}};
}

}  // namespace corvanta::cowork
