#include "Cowork/Tools/ImageTools.h"

#include "Cowork/Tools/BatchImageEdit.h"
#include "Cowork/Tools/ImageAnalysisTool.h"
#include "Cowork/Tools/ImageEditTool.h"
#include "Cowork/Tools/ImageGenerationTool.h"
#include "Cowork/Tools/ImageSearchTool.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace corvanta::cowork {
namespace {

using ImageTool = std::function<ToolResult(const ToolArgs&, const std::filesystem::path&, const ToolContext&)>;

const std::unordered_map<std::string_view, ImageTool>& imageRoutes() {
    static const std::unordered_map<std::string_view, ImageTool> table = [] {
        std::unordered_map<std::string_view, ImageTool> routes;
        const auto route = [&](std::initializer_list<std::string_view> names, const ImageTool& tool) {
            for (std::string_view name : names) routes.emplace(name, tool);
        };
        route({"analyze_image", "vision_analyze", "describe_image", "inspect_image", "read_img"}, analyzeImageTool);
        route({"generate_image", "create_image", "image_generate", "gen_image"}, generateImageTool);
        route({"edit_image", "edit_photo", "edit_picture", "image_edit"}, editImageTool);
        route({"edit_images", "edit_photos", "edit_pictures", "batch_edit_images"}, editImagesTool);
        route({"search_img", "image_search"}, searchImagesTool);
        return routes;
    }();
    return table;
}

}  // namespace

std::optional<ToolResult> runImageTool(std::string_view action, const ToolArgs& arguments,
                                       const std::filesystem::path& workspace, const ToolContext& context) {
    const auto& routes = imageRoutes();
    const auto found = routes.find(action);
    if (found == routes.end()) return std::nullopt;
    return found->second(arguments, workspace, context);
}

}  // namespace corvanta::cowork
