#pragma once

// convert_excel_to_csv: an .xlsx workbook of the workspace turned into one CSV file per worksheet
// by a short conversion script run with the installed python3.

#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <filesystem>
#include <string_view>

namespace corvanta::cowork {

// The conversion script: arguments are the workbook path and the output folder; it prints one
// "FILE:<path>" line per CSV file written, in sheet order.
std::string_view spreadsheetConversionScript();

// Runs the script through "/usr/bin/env python3 -c" and composes the result: "Converted <name> to
// <n> CSV file(s) in <folder>." with the first ten files, the script's notes and its warnings;
// "Error: ..." texts otherwise. Never throws.
// Everything it writes stays beneath `workspace` (the workbook's folder when empty).
ToolResult convertExcelToCSV(const std::filesystem::path& workbook, const std::filesystem::path& outputFolder,
                             const std::filesystem::path& workspace = {});

// Reads the source ("path", "file", ...) and the output folder (default: the workbook's folder),
// resolves both inside the workspace (refusals are thrown) and converts.
ToolResult convertExcelToCSVTool(const ToolArgs& arguments, const std::filesystem::path& workspace);

}  // namespace corvanta::cowork
