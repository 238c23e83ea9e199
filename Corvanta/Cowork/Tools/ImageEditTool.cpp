#include "Cowork/Tools/ImageEditTool.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/ImageAnalysisTool.h"
#include "Cowork/Tools/ImageFiles.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Providers/PollinationsService.h"

#include <variant>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr int kEditSide = 1024;

// The destination, or the error text that ends the call.
using Destination = std::variant<fs::path, std::string>;

Destination chosenDestination(const fs::path& source, const std::optional<std::string>& output, bool replace,
                              const std::string& edited, const fs::path& workspace) {
    if (output) return resolveDestinationURL(source, resolvePathArgument(*output, workspace), *output);
    if (replace) return source;
    if (auto copy = editedImageURL(source, edited)) return *copy;
    return std::string("Unable to create unique edited image name.");
}

// Without replace, the source and any existing item stay untouched.
Destination guardedDestination(const fs::path& source, const fs::path& destination, const std::string& edited) {
    if (standardizedPath(destination) == standardizedPath(source)) {
        if (auto copy = editedImageURL(source, edited)) return *copy;
        return std::string("Unable to create unique edited image name.");
    }
    if (!itemExists(destination)) return destination;
    if (auto free = uniqueDestinationURL(destination)) return *free;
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

    LoadedImage image = loadImageForAnalysis(source);
    if (!image.bytes) return ToolResult{image.error.value_or("Error: Unable to read image."), {}};
    const std::string edited = requestImageEdit(context, *instruction, *image.bytes);

    Destination destination = chosenDestination(source, output, replace, edited, workspace);
    if (!replace && std::holds_alternative<fs::path>(destination)) {
        destination = guardedDestination(source, std::get<fs::path>(destination), edited);
    }
    if (const auto* error = std::get_if<std::string>(&destination)) return errorResult(*error);
    const fs::path target = std::get<fs::path>(destination);
    try {
        writeImageData(edited, target);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    const bool replaced = standardizedPath(target) == standardizedPath(source);
    return ToolResult{(replaced ? "Replaced image at " : "Edited image saved to ") + target.string() + ".", {target}};
}

}  // namespace corvanta::cowork
