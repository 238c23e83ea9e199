#pragma once

// export_text: a text document of the workspace (typically Markdown) turned into a Word,
// PowerPoint, PDF, HTML or RTF file by pandoc, started with an argument vector through the
// command runner.

#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta::cowork {

// The export format (also the file extension and pandoc's writer) a format text names: doc, docx,
// word, msword → docx; ppt, pptx, powerpoint, slides, slide → pptx; pdf; html, htm → html; rtf.
// Trimmed and case-insensitive; nullopt for anything else.
std::optional<std::string> normalizedExportFormat(std::string_view format);

// Runs pandoc for one export: "Exported to <path>." with the output file touched, or
// "Error: File not found at <path>.", "Error: Output path matches source file.", "Error: Missing
// conversion dependency. Install pandoc to enable export." or the runner's report. Never throws
// (except CancellationError).
ToolResult exportText(const std::filesystem::path& source, const std::filesystem::path& outputFile,
                      std::string_view exportFormat, const std::filesystem::path& workspace, const ToolContext& context);

// Reads source, format, output path and output folder, works out the output file and exports.
// Path refusals are thrown.
ToolResult exportTextTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                          const ToolContext& context);

}  // namespace corvanta::cowork
