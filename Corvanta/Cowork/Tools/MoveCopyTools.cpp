#include "Cowork/Tools/MoveCopyTools.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxReportedErrors = 5;
constexpr std::size_t kMaxReportedFiles = 10;

using ExtensionSet = std::set<std::string, std::less<>>;

void transfer(const WorkspaceDir& folder, TransferKind kind, const fs::path& from, const fs::path& to) {
    if (kind == TransferKind::move) {
        folder.move(from, to);
    } else {
        folder.copy(from, to);
    }
}

std::vector<fs::path> matchingFiles(const WorkspaceDir& folder, const fs::path& source, const fs::path& destination,
                                    bool recursive, const ExtensionSet& extensions,
                                    const std::optional<std::string>& pattern);

std::string verb(TransferKind kind) { return kind == TransferKind::move ? "Moved" : "Copied"; }

bool below(const fs::path& path, const fs::path& folder) {
    const std::string root = folder.string();
    return path.string().starts_with(root == "/" ? root : root + "/");
}

struct BatchOutcome {
    std::vector<fs::path> targets;
    std::size_t alreadyInPlace = 0;
    std::vector<std::string> errors;
};

std::string batchReport(TransferKind kind, const fs::path& destination, const fs::path& workspace,
                        const BatchOutcome& outcome) {
    std::string report = verb(kind) + " " + std::to_string(outcome.targets.size()) + " file(s) to " +
                         shownPath(destination) + ".";
    if (outcome.alreadyInPlace > 0) {
        report += "\nSkipped " + std::to_string(outcome.alreadyInPlace) + " file(s) already in destination.";
    }
    if (!outcome.errors.empty()) {
        report += "\nErrors (" + std::to_string(outcome.errors.size()) + "):";
        for (std::size_t i = 0; i < outcome.errors.size() && i < kMaxReportedErrors; ++i) report += "\n" + outcome.errors[i];
    }
    if (!outcome.targets.empty()) {
        report += "\nFiles:";
        for (std::size_t i = 0; i < outcome.targets.size() && i < kMaxReportedFiles; ++i) {
            report += "\n" + shownRelativePath(outcome.targets[i], workspace);
        }
        if (outcome.targets.size() > kMaxReportedFiles) {
            report += "\n... (" + std::to_string(outcome.targets.size() - kMaxReportedFiles) + " more)";
        }
    }
    return report;
}

ToolResult transferBatch(const ToolArgs& arguments, const fs::path& workspace, TransferKind kind,
                         const std::string& destinationText, const ExtensionSet& extensions,
                         const std::optional<std::string>& pattern) {
    const std::string sourceText =
        firstStringArgument(arguments, {"from", "path", "source", "src", "target_dir", "targetDir"})
            .value_or(workspace.string());
    const bool recursive = boolArgument(firstPresent(arguments, {"recursive"}), false);
    const fs::path source = resolvePathArgument(sourceText, workspace);
    const fs::path destination = resolvePathArgument(destinationText, workspace);
    const WorkspaceDir folder(workspace);
    if (!folder.exists(source)) return errorResult("Path does not exist at " + shownPath(source) + ".");
    if (!folder.exists(destination)) {
        try {
            folder.makeFolders(destination);
        } catch (const std::exception& failure) {
            return errorResult(describeFailure(failure));
        }
    } else if (!folder.isFolder(destination)) {
        return errorResult("Destination is not a directory.");
    }
    if (source == destination) return errorResult("Source and destination are the same.");

    const std::vector<fs::path> files = matchingFiles(folder, source, destination, recursive, extensions, pattern);
    if (files.empty()) return ToolResult{"No matching files found.", {}};

    BatchOutcome outcome;
    for (const fs::path& file : files) {
        fs::path target = destination / file.filename();
        if (standardizedPath(target) == standardizedPath(file)) {
            ++outcome.alreadyInPlace;
            continue;
        }
        if (folder.exists(target)) {
            const std::optional<fs::path> free = folder.uniqueDestination(target);
            if (!free) {
                outcome.errors.push_back("Error: Could not resolve unique name for " + shownPath(file) + ".");
                continue;
            }
            target = *free;
        }
        try {
            transfer(folder, kind, file, target);
            outcome.targets.push_back(target);
        } catch (const std::exception& failure) {
            outcome.errors.push_back("Error: " + describeFailure(failure) + " for " + shownPath(file) + ".");
        }
    }
    return ToolResult{batchReport(kind, destination, workspace, outcome), outcome.targets};
}

std::optional<std::string> batchDestination(const ToolArgs& arguments) {
    return firstStringArgument(arguments, {"to", "destination", "dest", "target", "target_dir", "targetDir", "output"});
}

}  // namespace

namespace {

std::vector<fs::path> matchingFiles(const WorkspaceDir& folder, const fs::path& source, const fs::path& destination,
                                    bool recursive, const ExtensionSet& extensions,
                                    const std::optional<std::string>& pattern) {
    if (!folder.exists(source)) return {};
    if (!folder.isFolder(source)) {
        if (matchesFileFilter(source, extensions, pattern)) return {source};
        return {};
    }
    const bool destinationInside = below(destination, source);
    std::vector<fs::path> files;
    folder.walk(source, recursive, [&](const WalkEntry& entry) {
        if (entry.isDirectory) return true;
        if (destinationInside && below(entry.path, destination)) return true;
        if (matchesFileFilter(entry.path, extensions, pattern)) files.push_back(entry.path);
        return true;
    });
    return files;
}

}  // namespace

std::vector<fs::path> collectMatchingFiles(const fs::path& source, const fs::path& destination, bool recursive,
                                           const ExtensionSet& extensions, const std::optional<std::string>& pattern) {
    std::error_code error;
    if (!fs::is_directory(source, error) && !fs::exists(fs::symlink_status(source, error))) return {};
    // The walk is rooted at the source folder (or the folder holding the source file).
    const fs::path root = fs::is_directory(source, error) ? source : standardizedPath(source).parent_path();
    return matchingFiles(WorkspaceDir(root), source, destination, recursive, extensions, pattern);
}

ToolResult transferItemTool(const ToolArgs& arguments, const fs::path& workspace, TransferKind kind) {
    const std::optional<std::string> sourceText =
        firstStringArgument(arguments, {"from", "source", "src", "path", "file", "target_file", "targetFile"});
    if (!sourceText) return errorResult("Missing from path.");
    const std::optional<std::string> destinationText = firstStringArgument(
        arguments, {"to", "destination", "dest", "target", "target_path", "targetPath", "output"});
    if (!destinationText) return errorResult("Missing to path.");
    const fs::path source = resolvePathArgument(*sourceText, workspace);
    const fs::path destination = resolvePathArgument(*destinationText, workspace);
    const WorkspaceDir folder(workspace);
    fs::path target;
    if (folder.exists(destination)) {
        target = folder.isFolder(destination) ? destination / source.filename() : destination;
    } else if (cleanPathArgument(*destinationText).ends_with('/')) {
        folder.makeFolders(destination);
        target = destination / source.filename();
    } else {
        target = destination;
    }
    try {
        folder.makeFolders(target.parent_path());
        transfer(folder, kind, source, target);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    return ToolResult{verb(kind) + " " + shownPath(source) + " to " + shownPath(target) + ".", {target}};
}

ToolResult transferFilesTool(const ToolArgs& arguments, const fs::path& workspace, TransferKind kind) {
    const std::optional<std::string> destination = batchDestination(arguments);
    if (!destination) return errorResult("Missing destination path.");
    const ExtensionSet extensions = extensionSetArgument(firstPresent(arguments, {"extensions", "ext"}));
    const std::optional<std::string> pattern = stringValue(firstPresent(arguments, {"pattern", "file_pattern", "glob"}));
    if (extensions.empty() && !pattern) {
        return errorResult(std::string("Provide extensions or pattern for ") +
                           (kind == TransferKind::move ? "move_files." : "copy_files."));
    }
    return transferBatch(arguments, workspace, kind, *destination, extensions, pattern);
}

ToolResult transferImagesTool(const ToolArgs& arguments, const fs::path& workspace, TransferKind kind) {
    const std::optional<std::string> destination = batchDestination(arguments);
    if (!destination) return errorResult("Missing destination path.");
    const ExtensionSet& images = imageExtensions();
    return transferBatch(arguments, workspace, kind, *destination, ExtensionSet(images.begin(), images.end()),
                         std::nullopt);
}

}  // namespace corvanta::cowork
