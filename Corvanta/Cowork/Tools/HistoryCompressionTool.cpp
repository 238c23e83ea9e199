#include "Cowork/Tools/HistoryCompressionTool.h"

#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Task.h"
#include "Foundation/Text.h"
#include "Providers/PollinationsService.h"

#include <exception>

namespace corvanta::cowork {

namespace {

constexpr std::string_view kSystemPrompt = "You are a summarization assistant. Return concise bullet points.";
constexpr int kSummaryMaxTokens = 500;
constexpr float kSummaryTemperature = 0.2f;

}  // namespace

std::string historySummaryPrompt(std::string_view text) {
    return "Summarize the following text:\n\n" + truncatedText(text::trimmed(text), kMaxHistoryInputChars);
}

std::string compressHistory(std::string_view text, const ToolServices& services, std::stop_token stop) {
    const ChatPrompt prompt{std::string(kSystemPrompt), historySummaryPrompt(text), kSummaryMaxTokens,
                            kSummaryTemperature};
    if (services.models.text.empty() || services.gateway == nullptr) {
        throw CoworkError(CoworkError::Kind::outputUnavailable);
    }
    std::exception_ptr lastError;
    for (const PollinationsModel model : services.models.text) {
        try {
            return text::trimmed(services.gateway->requestText(model, prompt, std::nullopt, false, stop));
        } catch (const std::exception&) {
            if (stop.stop_requested()) throw CancellationError();
            lastError = std::current_exception();
        }
    }
    std::rethrow_exception(lastError);
}

ToolResult compressHistoryTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                               const ToolContext& context) {
    const std::optional<std::string> text = firstStringArgument(arguments, {"text", "content", "history"});
    if (!text) return errorResult("Missing text.");
    const std::optional<std::string> output =
        firstStringArgument(arguments, {"output", "output_file", "target_file", "path"});
    std::string summary = compressHistory(*text, context.services, context.stop);
    if (!output) return ToolResult{std::move(summary), {}};
    const std::filesystem::path file = resolvePathArgument(*output, workspace);
    WorkspaceDir(workspace).write(file, summary);
    return ToolResult{"Wrote summary to " + shownPath(file) + ".", {file}};
}

}  // namespace corvanta::cowork
