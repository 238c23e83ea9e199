#include "Cowork/Tools/FileTools.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/TextLines.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 9> kWriteFileKeys = {"path",     "file",     "target_file", "targetFile", "file_path",
                                    "filePath", "filename", "file_name",   "name"};
constexpr std::array<std::string_view, 9> kContentKeys = {"content", "code_edit", "codeEdit", "text",   "data",
                                  "body",    "value",     "new_code", "newCode"};

// Reads at most `limit` bytes of a regular file. Throws for anything that is not one.
std::string readBytes(const fs::path& file, std::size_t limit) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throwFileError("cannot read", errno, file);
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(descriptor);
        throwFileError("cannot read", error, file);
    }
    std::string bytes;
    std::vector<char> buffer(1 << 16);
    while (bytes.size() < limit) {
        const ssize_t count = ::read(descriptor, buffer.data(), std::min(buffer.size(), limit - bytes.size()));
        if (count < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(descriptor);
            throwFileError("cannot read", error, file);
        }
        if (count == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return bytes;
}

// The content argument: nullopt when no content key is present at all; an empty text when one is
// present without usable text; the fence rule applied.
std::optional<std::string> contentArgument(const ToolArgs& arguments) {
    if (const std::optional<std::string> content = firstStringArgument(arguments, kContentKeys)) {
        return stripCodeFence(*content);
    }
    if (firstPresent(arguments, kContentKeys) != nullptr) return std::string();
    return std::nullopt;
}

ToolResult wroteResult(std::string_view verb, std::size_t bytes, const fs::path& file) {
    return ToolResult{std::string(verb) + " " + std::to_string(bytes) + " bytes to " + shownPath(file) + ".", {file}};
}

}  // namespace

namespace {

// The text of a file reached beneath the workspace, as readTextFile() gives it.
std::string readTextBeneath(const WorkspaceDir& workspace, const fs::path& file) {
    std::string bytes;
    try {
        // One byte beyond the cap tells whether the file is longer than it.
        bytes = workspace.read(file, kMaxFileReadBytes + 1);
    } catch (const fs::filesystem_error& failure) {
        if (failure.code().value() == ENOENT) return "Error: File not found at " + shownPath(file) + ".";
        throw;
    }
    if (bytes.size() > kMaxFileReadBytes) {
        return text::decodeUtf8Lossy(std::string_view(bytes).substr(0, kMaxFileReadBytes)) + "\n... (truncated)";
    }
    return text::decodeUtf8Lossy(bytes);
}

std::string selectedLines(const std::string& content, std::int64_t start, std::int64_t end) {
    const std::string lower = text::lowercased(content);
    if (lower.starts_with("error:") || lower.find("file not found") != std::string::npos) return content;
    const std::vector<std::string_view> lines = splitLines(content, true);
    const std::int64_t first = std::max<std::int64_t>(start, 1);
    const std::int64_t last = std::min<std::int64_t>(end, static_cast<std::int64_t>(lines.size()));
    std::string selected;
    for (std::int64_t number = first; number <= last; ++number) {
        if (number > first) selected += "\n";
        selected += lines[static_cast<std::size_t>(number - 1)];
    }
    return selected;
}

}  // namespace

std::string readTextFile(const WorkspaceDir& workspace, const fs::path& file) { return readTextBeneath(workspace, file); }

std::string readTextFile(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(file, error)) return "Error: File not found at " + shownPath(file) + ".";
    // One byte beyond the cap tells whether the file is longer than it.
    const std::string bytes = readBytes(file, kMaxFileReadBytes + 1);
    if (bytes.size() > kMaxFileReadBytes) {
        return text::decodeUtf8Lossy(std::string_view(bytes).substr(0, kMaxFileReadBytes)) + "\n... (truncated)";
    }
    return text::decodeUtf8Lossy(bytes);
}

std::string readLines(const fs::path& file, std::int64_t start, std::int64_t end) {
    return selectedLines(readTextFile(file), start, end);
}

ToolResult readFileTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> argument = firstStringArgument(
        arguments, {"path", "file", "target_file", "targetFile", "file_path", "filePath", "filename", "file_name"});
    if (!argument) return errorResult("Missing path.");
    const fs::path file = resolvePathArgument(*argument, workspace);
    const WorkspaceDir folder(workspace);
    const bool wholeFile = boolArgument(firstPresent(arguments, {"should_read_entire_file", "read_entire_file"}), true);
    if (!wholeFile) {
        if (const auto range = lineRangeArguments(arguments)) {
            return ToolResult{selectedLines(readTextBeneath(folder, file), range->first, range->second), {}};
        }
    }
    return ToolResult{readTextBeneath(folder, file), {}};
}

ToolResult listFilesTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::string argument =
        firstStringArgument(arguments, {"path", "dir", "directory", "target_dir", "targetDir", "folder", "root"})
            .value_or(workspace.string());
    const fs::path root = resolvePathArgument(argument, workspace);
    const WorkspaceDir folder(workspace);
    if (!folder.exists(root)) return errorResult("Path does not exist at " + shownPath(root) + ".");
    if (!folder.isFolder(root)) return ToolResult{shownRelativePath(root, workspace), {}};
    std::string listing;
    std::size_t count = 0;
    folder.walk(root, true, [&](const WalkEntry& entry) {
        if (count > 0) listing += "\n";
        listing += shownRelativePath(entry.path, workspace) + (entry.isDirectory ? "/" : "");
        return ++count < kMaxListedEntries;
    });
    return ToolResult{count == 0 ? "(empty)" : listing, {}};
}

ToolResult writeFileTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> argument = firstStringArgument(arguments, kWriteFileKeys);
    if (!argument) return errorResult("Missing path.");
    const std::optional<std::string> content = contentArgument(arguments);
    if (!content) return errorResult("Missing content.");
    const fs::path file = resolvePathArgument(*argument, workspace);
    const WorkspaceDir folder(workspace);
    switch (editMode(arguments)) {
        case ToolEditMode::append:
            folder.append(file, *content);
            return wroteResult("Appended", content->size(), file);
        case ToolEditMode::linesReplace:
            if (const auto target = firstStringArgument(arguments, {"old_code", "oldCode", "find", "search", "pattern"});
                target && folder.exists(file)) {
                std::string text = text::decodeUtf8Lossy(folder.read(file));
                const std::size_t found = text.find(*target);
                if (!target->empty() && found != std::string::npos) {
                    text.replace(found, target->size(), *content);
                    folder.write(file, text);
                    return ToolResult{"Replaced 1 occurrence in " + shownPath(file) + ".", {file}};
                }
                return errorResult("Target text not found in " + shownPath(file) + ".");
            }
            break;
        case ToolEditMode::fullReplace:
            break;
    }
    folder.write(file, *content);
    return wroteResult("Wrote", content->size(), file);
}

ToolResult appendFileTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> argument = firstStringArgument(arguments, kWriteFileKeys);
    if (!argument) return errorResult("Missing path.");
    const std::optional<std::string> content = contentArgument(arguments);
    if (!content) return errorResult("Missing content.");
    const fs::path file = resolvePathArgument(*argument, workspace);
    WorkspaceDir(workspace).append(file, *content);
    return wroteResult("Appended", content->size(), file);
}

ToolResult makeDirectoryTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> argument =
        firstStringArgument(arguments, {"path", "dir", "directory", "target_dir", "targetDir", "folder"});
    if (!argument) return errorResult("Missing path.");
    const fs::path path = resolvePathArgument(*argument, workspace);
    const WorkspaceDir folder(workspace);
    if (folder.exists(path)) {
        if (folder.isFolder(path)) return ToolResult{"Directory already exists at " + shownPath(path) + ".", {}};
        return errorResult("File exists at " + shownPath(path) + ".");
    }
    try {
        folder.makeFolders(path);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    return ToolResult{"Created directory at " + shownPath(path) + ".", {path}};
}

ToolResult touchFileTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> argument = firstStringArgument(arguments, kWriteFileKeys);
    if (!argument) return errorResult("Missing path.");
    const fs::path file = resolvePathArgument(*argument, workspace);
    const WorkspaceDir folder(workspace);
    const auto updated = [&]() -> ToolResult {
        try {
            folder.touch(file);
        } catch (const fs::filesystem_error& failure) {
            return errorResult(failure.code().message());
        }
        return ToolResult{"Updated timestamp for " + shownPath(file) + ".", {file}};
    };
    if (folder.exists(file)) return updated();
    try {
        // Created exclusively: a file that appeared meanwhile is only touched, never emptied.
        folder.create(file, "");
    } catch (const fs::filesystem_error& failure) {
        if (failure.code().value() == EEXIST) return updated();
        return errorResult(describeFailure(failure));
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    return ToolResult{"Created file at " + shownPath(file) + ".", {file}};
}

ToolResult mergeFilesTool(const ToolArgs& arguments, const fs::path& workspace) {
    std::vector<std::string> paths;
    for (const std::string_view key : {"paths", "files"}) {
        const auto found = arguments.is_object() ? arguments.find(key) : arguments.end();
        if (found == arguments.end() || !found->is_array()) continue;
        const bool allTexts = std::all_of(found->begin(), found->end(), [](const auto& item) { return item.is_string(); });
        if (!allTexts) continue;
        for (const auto& item : *found) paths.push_back(item.template get<std::string>());
        break;
    }
    if (paths.empty()) return errorResult("Missing file paths.");
    const std::string outputArgument =
        firstStringArgument(arguments, {"output", "output_file", "target_file", "path"}).value_or("merged.md");
    const std::string separator = stringValue(firstPresent(arguments, {"separator", "sep"})).value_or("\n\n---\n\n");
    const fs::path output = resolvePathArgument(outputArgument, workspace);
    const WorkspaceDir folder(workspace);

    std::string merged;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const fs::path file = resolvePathArgument(paths[i], workspace);
        const std::string display = workspaceRelativePath(file, workspace);
        if (i > 0) merged += separator;
        const std::optional<std::string> relative = folder.relativePath(file);
        const bool present = relative && FileDescriptor(openBeneath(folder.descriptor(), *relative, O_PATH));
        if (!present) {
            merged += "<!-- Missing file: " + display + " -->";
        } else {
            merged += "# File: " + display + "\n\n" + readTextBeneath(folder, file);
        }
    }
    folder.write(output, merged);
    return ToolResult{"Merged " + std::to_string(paths.size()) + " file(s) into " + shownPath(output) + ".", {output}};
}

}  // namespace corvanta::cowork
