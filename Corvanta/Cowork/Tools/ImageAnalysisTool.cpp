#include "Cowork/Tools/ImageAnalysisTool.h"

#include "Cowork/Tools/ImageFiles.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"

namespace corvanta::cowork {
namespace {

constexpr int kAnalysisMaxTokens = 700;
constexpr float kAnalysisTemperature = 0.2f;

constexpr std::string_view kSystemPromptEnglish =
    "You are a vision assistant. Answer using only what is visible in the image.";
constexpr std::string_view kSystemPromptChinese = "你是视觉助手，只能根据图片可见内容回答。";
constexpr std::string_view kDefaultPromptEnglish =
    "Describe the image briefly. Mention the main subject, composition, colors, and any aesthetic strengths or "
    "weaknesses.";
constexpr std::string_view kDefaultPromptChinese = "请简要描述图片，包含主体、构图、色彩，以及好看或不好看的点。";

}  // namespace

ToolResult analyzeImageTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                            const ToolContext& context) {
    const auto pathText = firstStringArgument(arguments, kImageFileKeys);
    if (!pathText) return errorResult("Missing path.");
    // The first of these keys that is present decides, even when its value is blank.
    const auto question = stringValue(firstPresent(arguments, {"question", "prompt", "instruction"}));
    const std::filesystem::path file = resolvePathArgument(*pathText, workspace);

    LoadedImage image = loadImageForAnalysis(WorkspaceDir(workspace), file);
    if (!image.bytes) return ToolResult{image.error.value_or("Error: Unable to read image."), {}};
    if (context.services.gateway == nullptr) return errorResult("analyze_image is not available.");

    ModelRequest request;
    request.systemPrompt = context.isEnglish ? kSystemPromptEnglish : kSystemPromptChinese;
    request.prompt = question ? *question : std::string(context.isEnglish ? kDefaultPromptEnglish : kDefaultPromptChinese);
    request.imageData = std::move(image.bytes);
    request.maxTokens = kAnalysisMaxTokens;
    request.temperature = kAnalysisTemperature;
    try {
        return ToolResult{
            generateWithModelFallback(*context.services.gateway, context.services.models, request, context.stop), {}};
    } catch (const std::exception& failure) {
        return errorResult(failure.what());
    }
}

}  // namespace corvanta::cowork
