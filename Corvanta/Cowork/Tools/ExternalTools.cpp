#include "Cowork/Tools/ExternalTools.h"

#include "Cowork/Tools/DocumentConversion.h"
#include "Cowork/Tools/HistoryCompressionTool.h"
#include "Cowork/Tools/SpreadsheetConversion.h"
#include "Cowork/Tools/TerminalTools.h"
#include "Cowork/Tools/TextExport.h"
#include "Cowork/Tools/WebTools.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace corvanta::cowork {

namespace {

namespace fs = std::filesystem;

struct Call {
    const ToolArgs& arguments;
    const fs::path& workspace;
    bool webSearchEnabled;
    const ToolContext& context;
};

using Tool = std::function<ToolResult(const Call&)>;

const std::unordered_map<std::string_view, Tool>& externalRoutes() {
    static const std::unordered_map<std::string_view, Tool> table = [] {
        std::unordered_map<std::string_view, Tool> routes;
        const auto route = [&](std::initializer_list<std::string_view> names, const Tool& tool) {
            for (const std::string_view name : names) routes.emplace(name, tool);
        };
        route({"web_search", "search"},
              [](const Call& c) { return webSearchTool(c.arguments, c.webSearchEnabled, c.context); });
        route({"fetch_webpage", "fetch_webpage_content", "fetch"},
              [](const Call& c) { return fetchWebpageTool(c.arguments, c.context); });
        route({"compress_history", "summarize_history"},
              [](const Call& c) { return compressHistoryTool(c.arguments, c.workspace, c.context); });
        route({"convert_excel_to_csv", "xlsx_to_csv", "excel_to_csv"},
              [](const Call& c) { return convertExcelToCSVTool(c.arguments, c.workspace); });
        route({"convert_docs_to_markdown", "convert_doc_to_markdown"},
              [](const Call& c) { return convertDocumentTool(c.arguments, c.workspace, c.context); });
        route({"export_text", "export_doc", "export_docs", "export_document", "convert_markdown_to_docs",
               "convert_text_to_doc"},
              [](const Call& c) { return exportTextTool(c.arguments, c.workspace, c.context); });
        route({"run_terminal_cmd", "terminal", "shell", "run", "custom_command", "custom"},
              [](const Call& c) { return terminalCommandTool(c.arguments, c.workspace, c.context); });
        return routes;
    }();
    return table;
}

}  // namespace

std::optional<ToolResult> runExternalTool(std::string_view action, const ToolArgs& arguments,
                                          const fs::path& workspace, bool webSearchEnabled,
                                          const ToolContext& context) {
    const auto& routes = externalRoutes();
    const auto found = routes.find(action);
    if (found == routes.end()) return std::nullopt;
    return found->second(Call{arguments, workspace, webSearchEnabled, context});
}

}  // namespace corvanta::cowork
