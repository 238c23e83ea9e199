#include "Cowork/Tools/DocumentConversion.h"

#include "Cowork/Tools/ConversionArguments.h"
#include "Cowork/Tools/FileTools.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/DocumentText.h"
#include "Foundation/Text.h"

#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <sys/stat.h>

namespace corvanta::cowork {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kPandocTimeout{60};
constexpr std::chrono::seconds kPdftotextTimeout{60};
constexpr std::chrono::seconds kSofficeTimeout{90};
constexpr std::string_view kOfficeHint = "Install pandoc or LibreOffice (soffice) to enable conversion.";
constexpr std::string_view kPdfHint = "Try installing poppler (pdftotext) for better PDF extraction.";

enum class Route { text, html, rtf, pdf, pandoc, soffice, spreadsheet, unsupported };

Route routeFor(std::string_view extension) {
    static const std::map<std::string_view, Route> routes = {
        {"md", Route::text},          {"txt", Route::text},    {"csv", Route::text},    {"json", Route::text},
        {"html", Route::html},        {"htm", Route::html},    {"rtf", Route::rtf},     {"rtfd", Route::rtf},
        {"pdf", Route::pdf},          {"docx", Route::pandoc}, {"pptx", Route::pandoc}, {"tex", Route::pandoc},
        {"rst", Route::pandoc},       {"doc", Route::soffice}, {"ppt", Route::soffice}, {"pages", Route::soffice},
        {"xlsx", Route::spreadsheet},
    };
    const auto found = routes.find(extension);
    return found == routes.end() ? Route::unsupported : found->second;
}

bool reportsError(const std::string& report) { return text::lowercased(report).find("error") != std::string::npos; }

// soffice reports a document it cannot load with status 0, so its output counts too.
bool programFailed(const CommandReport& report) { return !report.succeeded || reportsError(report.text); }

bool fileExists(const fs::path& file) {
    std::error_code error;
    return fs::exists(file, error);
}

// The paths and programs one conversion works with. The programs write into a fresh private
// folder beneath the output folder; their files are renamed into place from there, so a link at an
// output name is never written through.
struct Conversion {
    fs::path source;
    fs::path outputFolder;
    fs::path markdownFile;
    fs::path textFile;  // written by soffice and pdftotext
    std::string extension;
    const fs::path& workspace;
    const ToolContext& context;
    const WorkspaceDir& folder;

    // Moves a program's output file from the scratch folder to `target` (replacing only a regular
    // file); false when the program left no such file.
    bool place(const WorkspaceDir::ScratchFolder& scratch, const fs::path& target) const {
        const std::string name = target.filename().string();
        struct stat info {};
        if (::fstatat(scratch.descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
            return false;
        }
        folder.moveInto(scratch.descriptor(), name, target, true);
        return true;
    }

    CommandReport run(std::string_view displayedLine, const std::vector<std::string>& argv,
                      std::chrono::seconds timeout,
                      const std::optional<process::Confinement>& confinement = std::nullopt) const {
        CommandSetting setting = conversionSetting(outputFolder, timeout, workspace, context);
        setting.confinement = confinement;
        return runCommandReport(displayedLine, argv, setting, context.stop);
    }
};

ToolResult saveConvertedMarkdown(const Conversion& c, const std::string& text) {
    try {
        c.folder.write(c.markdownFile, text);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    return ToolResult{"Converted to " + shownPath(c.markdownFile) + ".", {c.markdownFile}};
}

std::string readSourceBytes(const Conversion& c, const fs::path& file) {
    try {
        return c.folder.read(file);
    } catch (const fs::filesystem_error& failure) {
        throw std::runtime_error(describeFailure(failure));
    }
}

ToolResult missingDependency(std::string_view extension) {
    return errorResult("Missing conversion dependency. " + std::string(extension == "pdf" ? kPdfHint : kOfficeHint));
}

ToolResult convertRtf(const Conversion& c) {
    // An .rtfd package holds its text as TXT.rtf.
    const fs::path file = c.folder.isFolder(c.source) ? c.source / "TXT.rtf" : c.source;
    return saveConvertedMarkdown(c, rtfPlainText(readSourceBytes(c, file)));
}

ToolResult convertPdf(const Conversion& c) {
    // The PDF library reads the file opened beneath the workspace, through its descriptor's own
    // path, so a link swapped in at the source's name cannot hand it another file.
    std::optional<std::string> text;
    try {
        const FileDescriptor pdf = c.folder.open(c.source, O_RDONLY);
        text = pdfPlainText(fs::path("/proc/self/fd") / std::to_string(pdf.get()));
    } catch (const fs::filesystem_error&) {
        text.reset();
    }
    if (text && !text::trimmed(*text).empty()) {
        return saveConvertedMarkdown(c, *text);
    }
    if (const std::optional<fs::path> program = findExecutable("pdftotext")) {
        const WorkspaceDir::ScratchFolder scratch(c.folder, c.outputFolder);
        const fs::path written = scratch.path() / c.textFile.filename();
        const std::string line = quoted(*program) + " " + quoted(c.source) + " " + quoted(c.textFile);
        const CommandReport report =
            c.run(line, {program->string(), c.source.string(), written.string()}, kPdftotextTimeout);
        if (!programFailed(report) && c.place(scratch, c.textFile)) {
            return saveConvertedMarkdown(c, readTextFile(c.folder, c.textFile));
        }
    }
    return errorResult("Unable to read PDF content. " + std::string(kPdfHint));
}

ToolResult convertWithSoffice(const Conversion& c) {
    if (const std::optional<fs::path> program = findExecutable("soffice")) {
        const WorkspaceDir::ScratchFolder scratch(c.folder, c.outputFolder);
        const std::string line = quoted(*program) + " --headless --convert-to txt --outdir " + quoted(c.outputFolder) +
                                 " " + quoted(c.source);
        const CommandReport report = c.run(line,
                                           {program->string(), "--headless", "--convert-to", "txt", "--outdir",
                                            scratch.path().string(), c.source.string()},
                                           kSofficeTimeout);
        if (programFailed(report)) return ToolResult{report.text, {}};
        if (c.place(scratch, c.textFile)) return saveConvertedMarkdown(c, readTextFile(c.folder, c.textFile));
    }
    return missingDependency(c.extension);
}

ToolResult convertWithPandoc(const Conversion& c) {
    const std::optional<fs::path> program = findExecutable("pandoc");
    if (!program) return convertWithSoffice(c);
    const std::string reader = pandocInputFormat(c.extension).value_or(c.extension);
    const PandocGuard guard = pandocGuard("markdown", c.workspace);
    const WorkspaceDir::ScratchFolder scratch(c.folder, c.outputFolder);
    const fs::path written = scratch.path() / c.markdownFile.filename();
    std::string line = quoted(*program);
    std::vector<std::string> argv = {program->string()};
    for (const std::string& option : guard.options) {
        line += " " + option;
        argv.push_back(option);
    }
    line += " " + quoted(c.source) + " -f " + reader + " -t markdown -o " + quoted(c.markdownFile);
    argv.insert(argv.end(), {c.source.string(), "-f", reader, "-t", "markdown", "-o", written.string()});
    const CommandReport report = c.run(line, argv, kPandocTimeout, guard.confinement);
    if (!report.succeeded) return ToolResult{report.text, {}};
    try {
        c.place(scratch, c.markdownFile);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    return ToolResult{"Converted to " + shownPath(c.markdownFile) + ".", {c.markdownFile}};
}

}  // namespace

std::optional<std::string> pandocInputFormat(std::string_view extension) {
    static const std::map<std::string, std::string, std::less<>> readers = {
        {"md", "markdown"}, {"markdown", "markdown"}, {"txt", "plain"}, {"html", "html"},
        {"htm", "html"},    {"rtf", "rtf"},           {"docx", "docx"}, {"pptx", "pptx"},
        {"tex", "latex"},   {"rst", "rst"},           {"pdf", "pdf"},
    };
    const auto found = readers.find(text::lowercased(extension));
    if (found == readers.end()) return std::nullopt;
    return found->second;
}

PandocGuard pandocGuard(std::string_view writer, const fs::path& workspace) {
    PandocGuard guard;
    const bool needsDataFiles = writer == "docx" || writer == "pptx" || writer == "odt";
    if (!needsDataFiles || process::confinementSupport().landlockAbi == 0) guard.options.emplace_back("--sandbox");
    std::vector<fs::path> writable = process::temporaryFolders();
    writable.push_back(standardizedPath(workspace));
    guard.confinement = process::confinedTo(std::move(writable));
    return guard;
}

CommandSetting conversionSetting(const fs::path& folder, std::chrono::seconds timeout, const fs::path& workspace,
                                 const ToolContext& context) {
    CommandSetting setting;
    setting.folder = folder;
    setting.filterRoot = workspace;
    setting.timeout = timeout;
    setting.applicationSupportFolder = context.services.applicationSupportFolder;
    return setting;
}

ToolResult convertDocumentToMarkdown(const fs::path& source, const fs::path& outputFolder, const fs::path& workspace,
                                     const ToolContext& context) {
    if (!fileExists(source)) return errorResult("File not found at " + shownPath(source) + ".");
    const WorkspaceDir folder(workspace);
    folder.makeFolders(outputFolder);
    const std::string base = source.stem().string();
    const Conversion conversion{source,
                                outputFolder,
                                outputFolder / (base + ".md"),
                                outputFolder / (base + ".txt"),
                                lowercasedExtension(source),
                                workspace,
                                context,
                                folder};
    const Route route = routeFor(conversion.extension);
    if (route == Route::spreadsheet) return errorResult("Use convert_excel_to_csv for .xlsx files.");
    if (route == Route::unsupported) return errorResult("Unsupported file type " + conversion.extension + ".");
    if (standardizedPath(conversion.markdownFile) == standardizedPath(source)) {
        return errorResult("Output path matches source file.");
    }
    switch (route) {
        case Route::text:
            return saveConvertedMarkdown(conversion, readTextFile(folder, source));
        case Route::html:
            return saveConvertedMarkdown(conversion, htmlPlainText(readSourceBytes(conversion, source)));
        case Route::rtf:
            return convertRtf(conversion);
        case Route::pdf:
            return convertPdf(conversion);
        case Route::pandoc:
            return convertWithPandoc(conversion);
        case Route::soffice:
        case Route::spreadsheet:
        case Route::unsupported:
            break;
    }
    return convertWithSoffice(conversion);
}

ToolResult convertDocumentTool(const ToolArgs& arguments, const fs::path& workspace, const ToolContext& context) {
    const std::optional<std::string> source = firstStringArgument(arguments, kSourceKeys);
    if (!source) return errorResult("Missing path.");
    const std::optional<std::string> folder = firstStringArgument(arguments, kOutputFolderKeys);
    const fs::path file = resolvePathArgument(*source, workspace);
    const fs::path outputFolder = resolvePathArgument(folder.value_or(file.parent_path().string()), workspace);
    return convertDocumentToMarkdown(file, outputFolder, workspace, context);
}

}  // namespace corvanta::cowork
