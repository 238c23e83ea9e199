#include "Cowork/Tools/TextExport.h"

#include "Cowork/Tools/CommandRunner.h"
#include "Cowork/Tools/ConversionArguments.h"
#include "Cowork/Tools/DocumentConversion.h"
#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Text.h"

#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace corvanta::cowork {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kExportTimeout{90};

constexpr std::array<std::string_view, 6> kFormatKeys = {"format",    "type",          "ext",
                                                         "extension", "output_format", "outputFormat"};
constexpr std::array<std::string_view, 7> kOutputPathKeys = {"output_path", "outputPath", "output", "to",
                                                             "destination", "dest",       "target"};
constexpr std::array<std::string_view, 6> kExportFolderKeys = {"output_dir", "outputDir",  "dir",
                                                               "directory",  "target_dir", "targetDir"};

// The extension of a path without its dot ("" when it has none).
std::string extensionText(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

fs::path outputFileFor(const fs::path& source, const std::optional<fs::path>& target,
                       const std::optional<std::string>& targetText, const std::optional<std::string>& folderText,
                       const std::string& format, const fs::path& workspace) {
    const std::string fileName = source.stem().string() + "." + format;
    if (!target) {
        return resolvePathArgument(folderText.value_or(source.parent_path().string()), workspace) / fileName;
    }
    if (WorkspaceDir(workspace).isFolder(*target) || text::trimmed(*targetText).ends_with("/")) return *target / fileName;
    fs::path file = *target;
    file.replace_extension(format);
    return file;
}

}  // namespace

std::optional<std::string> normalizedExportFormat(std::string_view format) {
    static const std::map<std::string, std::string, std::less<>> formats = {
        {"doc", "docx"},  {"docx", "docx"},   {"word", "docx"},  {"msword", "docx"}, {"ppt", "pptx"},
        {"pptx", "pptx"}, {"powerpoint", "pptx"}, {"slides", "pptx"}, {"slide", "pptx"}, {"pdf", "pdf"},
        {"html", "html"}, {"htm", "html"},    {"rtf", "rtf"},
    };
    const auto found = formats.find(text::lowercased(text::trimmed(format)));
    if (found == formats.end()) return std::nullopt;
    return found->second;
}

ToolResult exportText(const fs::path& source, const fs::path& outputFile, std::string_view exportFormat,
                      const fs::path& workspace, const ToolContext& context) {
    std::error_code error;
    if (!fs::exists(source, error)) return errorResult("File not found at " + shownPath(source) + ".");
    if (standardizedPath(source) == standardizedPath(outputFile)) return errorResult("Output path matches source file.");
    const std::optional<fs::path> program = findExecutable("pandoc");
    if (!program) return errorResult("Missing conversion dependency. Install pandoc to enable export.");

    const PandocGuard guard = pandocGuard(exportFormat, workspace);
    std::string line = quoted(*program);
    std::vector<std::string> argv = {program->string()};
    for (const std::string& option : guard.options) {
        line += " " + option;
        argv.push_back(option);
    }
    line += " " + quoted(source);
    argv.push_back(source.string());
    if (const std::optional<std::string> reader = pandocInputFormat(extensionText(source))) {
        line += " -f " + *reader;
        argv.insert(argv.end(), {"-f", *reader});
    }
    // pandoc writes into a fresh private folder beside the output; the file is renamed into place
    // from there, replacing only a regular file, so a link at the output name is never followed.
    const WorkspaceDir folder(workspace);
    std::optional<WorkspaceDir::ScratchFolder> scratch;
    try {
        scratch.emplace(folder, outputFile.parent_path());
    } catch (const fs::filesystem_error& failure) {
        return errorResult(failure.code().message());
    }
    const std::string outputName = outputFile.filename().string();
    line += " -t " + std::string(exportFormat) + " -o " + quoted(outputFile);
    argv.insert(argv.end(), {"-t", std::string(exportFormat), "-o", (scratch->path() / outputName).string()});

    CommandSetting setting = conversionSetting(outputFile.parent_path(), kExportTimeout, workspace, context);
    setting.confinement = guard.confinement;
    CommandReport report = runCommandReport(line, argv, setting, context.stop);
    // pandoc's exit status decides: its warnings may well hold the word "error".
    struct stat written {};
    if (report.succeeded && ::fstatat(scratch->descriptor(), outputName.c_str(), &written, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(written.st_mode)) {
        try {
            folder.moveInto(scratch->descriptor(), outputName, outputFile, true);
        } catch (const std::exception& failure) {
            return errorResult(describeFailure(failure));
        }
        return ToolResult{"Exported to " + shownPath(outputFile) + ".", {outputFile}};
    }
    if (report.text.empty()) return errorResult("Conversion failed.");
    return ToolResult{std::move(report.text), {}};
}

ToolResult exportTextTool(const ToolArgs& arguments, const fs::path& workspace, const ToolContext& context) {
    const std::optional<std::string> sourceText = firstStringArgument(arguments, kSourceKeys);
    if (!sourceText) return errorResult("Missing path.");
    const std::optional<std::string> formatText = firstStringArgument(arguments, kFormatKeys);
    const std::optional<std::string> targetText = firstStringArgument(arguments, kOutputPathKeys);
    const std::optional<std::string> folderText = firstStringArgument(arguments, kExportFolderKeys);

    const fs::path source = resolvePathArgument(*sourceText, workspace);
    std::optional<fs::path> target;
    if (targetText) target = resolvePathArgument(*targetText, workspace);
    const std::string format = formatText ? *formatText : target ? extensionText(*target) : std::string();
    const std::optional<std::string> exportFormat = normalizedExportFormat(format);
    if (!exportFormat) return errorResult("Missing or unsupported format.");
    const fs::path outputFile = outputFileFor(source, target, targetText, folderText, *exportFormat, workspace);
    return exportText(source, outputFile, *exportFormat, workspace, context);
}

}  // namespace corvanta::cowork
