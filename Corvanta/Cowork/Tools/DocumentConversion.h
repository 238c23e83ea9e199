#pragma once

// convert_docs_to_markdown: a document of the workspace turned into a Markdown (.md) text file:
// plain text, HTML, RTF and PDF read here; Word, PowerPoint, LaTeX, reStructuredText and Pages
// handed to pandoc or LibreOffice's soffice, and PDFs without a text layer to pdftotext, each run
// through the command runner with an argument vector.

#include "Cowork/Tools/CommandRunner.h"
#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

// The pandoc reader for an extension (any letter case): md/markdown, txt → plain, html/htm, rtf,
// docx, pptx, tex → latex, rst, pdf; nullopt for anything else.
std::optional<std::string> pandocInputFormat(std::string_view extension);

// How pandoc is kept from reading files a document names (images to embed, included files): its
// own --sandbox, and the kernel's confinement to the workspace, the temporary folders and the
// system's program folders. Debian's pandoc cannot find its data files in sandbox mode, so the
// writers that need them (docx, pptx, odt) rely on the kernel alone; without Landlock they keep
// --sandbox and fail rather than read outside.
struct PandocGuard {
    std::vector<std::string> options;
    process::Confinement confinement;
};
PandocGuard pandocGuard(std::string_view writer, const std::filesystem::path& workspace);

// How a conversion's programs run: in the given folder, with the workspace as the filter's root
// (so a source elsewhere in the workspace passes), the run's support folder and stop token.
CommandSetting conversionSetting(const std::filesystem::path& folder, std::chrono::seconds timeout,
                                 const std::filesystem::path& workspace, const ToolContext& context);

// Converts the source into outputFolder/<base>.md (see the file comment). Returned texts:
// "Converted to <path>." with the file touched, or an "Error: " text (missing file, refused
// types, missing programs, a source that would be its own output), or the runner's report when a
// program failed: pandoc by its exit status, soffice and pdftotext by their exit status or an
// "error" in their output. Throws when the output folder cannot be made, or reading, HTML/RTF import or
// writing fails.
ToolResult convertDocumentToMarkdown(const std::filesystem::path& source, const std::filesystem::path& outputFolder,
                                     const std::filesystem::path& workspace, const ToolContext& context);

// Reads the source and the output folder (default: the source's folder), resolves both inside the
// workspace (refusals are thrown) and converts.
ToolResult convertDocumentTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                               const ToolContext& context);

}  // namespace corvanta::cowork
