#include "Cowork/Tools/ImageEditTool.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/ImageAnalysisTool.h"
#include "Cowork/Tools/ImageFiles.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Providers/PollinationsService.h"

#include <variant>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr int kEditSide = 1024;

// The destination, or the error text that ends the call.
using Destination = std::variant<fs::path, std::string>;

Destination chosenDestination(const WorkspaceDir& folder, const fs::path& source,
                              const std::optional<std::string>& output, bool replace, const std::string& edited,
                              const fs::path& workspace) {
    if (output) {
        const fs::path destination = resolvePathArgument(*output, workspace);
        if (folder.exists(destination)) return folder.isFolder(destination) ? destination / source.filename() : destination;
        if (!cleanPathArgument(*output).ends_with('/')) return destination;
        folder.makeFolders(destination);
        return destination / source.filename();
    }
    if (replace) return source;
    if (auto copy = editedImageURL(folder, source, edited)) return *copy;
    return std::string("Unable to create unique edited image name.");
}

// Without replace, the source and any existing item stay untouched.
Destination guardedDestination(const WorkspaceDir& folder, const fs::path& source, const fs::path& destination,
                               const std::string& edited) {
    if (standardizedPath(destination) == standardizedPath(source)) {
        if (auto copy = editedImageURL(folder, source, edited)) return *copy;
        return std::string("Unable to create unique edited image name.");
    }
    if (!folder.exists(destination)) return destination;
    if (auto free = folder.uniqueDestination(destination)) return *free;
    return std::string("Unable to create unique output path.");
}

}  // namespace

bool replaceArgument(const ToolArgs& arguments, bool hasOutput) {
    return boolArgument(firstPresent(arguments, {"replace", "overwrite"}), !hasOutput);
}

std::string requestImageEdit(const ToolContext& context, const std::string& instruction, const std::string& image) {
    if (context.services.gateway == nullptr) {
        throw PollinationsError::configurationMissing("Image editing is not available.");
    }
    return context.services.gateway->editImage(instruction, image, kEditSide, kEditSide, std::nullopt, false, "hd",
                                               context.stop);
}

ToolResult editImageTool(const ToolArgs& arguments, const fs::path& workspace, const ToolContext& context) {
    const auto sourceText = firstStringArgument(arguments, kImageFileKeys);
    if (!sourceText) return errorResult("Missing path.");
    const auto instruction = firstStringArgument(arguments, kEditInstructionKeys);
    if (!instruction) return errorResult("Missing prompt.");
    const auto output =
        firstStringArgument(arguments, {"output_path", "outputPath", "output", "to", "destination", "dest", "target"});
    const bool replace = replaceArgument(arguments, output.has_value());
    const fs::path source = resolvePathArgument(*sourceText, workspace);
    const WorkspaceDir folder(workspace);

    LoadedImage image = loadImageForAnalysis(folder, source);
    if (!image.bytes) return ToolResult{image.error.value_or("Error: Unable to read image."), {}};
    const std::string edited = requestImageEdit(context, *instruction, *image.bytes);

    Destination destination = chosenDestination(folder, source, output, replace, edited, workspace);
    if (!replace && std::holds_alternative<fs::path>(destination)) {
        destination = guardedDestination(folder, source, std::get<fs::path>(destination), edited);
    }
    if (const auto* error = std::get_if<std::string>(&destination)) return errorResult(*error);
    const fs::path target = std::get<fs::path>(destination);
    try {
        // Without replace the free name is taken exclusively: nothing that appeared meanwhile is replaced.
        if (replace) {
            writeImageData(folder, edited, target);
        } else {
            folder.create(target, edited);
        }
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    const bool replaced = standardizedPath(target) == standardizedPath(source);
    return ToolResult{(replaced ? "Replaced image at " : "Edited image saved to ") + shownPath(target) + ".", {target}};
}

}  // namespace corvanta::cowork
