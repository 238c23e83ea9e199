#include "Cowork/Tools/FileTools.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/TextLines.h"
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
    return ToolResult{std::string(verb) + " " + std::to_string(bytes) + " bytes to " + file.string() + ".", {file}};
}

}  // namespace

std::string readTextFile(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(file, error)) return "Error: File not found at " + file.string() + ".";
    // One byte beyond the cap tells whether the file is longer than it.
    const std::string bytes = readBytes(file, kMaxFileReadBytes + 1);
    if (bytes.size() > kMaxFileReadBytes) {
        return text::decodeUtf8Lossy(std::string_view(bytes).substr(0, kMaxFileReadBytes)) + "\n... (truncated)";
    }
    return text::decodeUtf8Lossy(bytes);
}

std::string readLines(const fs::path& file, std::int64_t start, std::int64_t end) {
    std::string content = readTextFile(file);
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

void appendText(std::string_view text, const fs::path& file) {
    const fs::path parent = file.parent_path();
    if (!parent.empty() && !itemExists(parent)) fs::create_directories(parent);
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0) throwFileError("cannot append", errno, file);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t step = ::write(descriptor, text.data() + written, text.size() - written);
        if (step < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(descriptor);
            throwFileError("cannot append", error, file);
        }
        written += static_cast<std::size_t>(step);
    }
    if (::close(descriptor) != 0) throwFileError("cannot append", errno, file);
}

bool replaceFirstOccurrence(const fs::path& file, std::string_view target, std::string_view replacement) {
    if (!itemExists(file)) return false;
    std::string content = text::decodeUtf8Lossy(readBytes(file, static_cast<std::size_t>(-1)));
    const std::size_t found = content.find(target);
    if (target.empty() || found == std::string::npos) return false;
    content.replace(found, target.size(), replacement);
    writeTextFile(content, file);
    return true;
}

ToolResult readFileTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> argument = firstStringArgument(
        arguments, {"path", "file", "target_file", "targetFile", "file_path", "filePath", "filename", "file_name"});
    if (!argument) return errorResult("Missing path.");
    const fs::path file = resolvePathArgument(*argument, workspace);
    const bool wholeFile = boolArgument(firstPresent(arguments, {"should_read_entire_file", "read_entire_file"}), true);
    if (!wholeFile) {
        if (const auto range = lineRangeArguments(arguments)) return ToolResult{readLines(file, range->first, range->second), {}};
    }
    return ToolResult{readTextFile(file), {}};
}

ToolResult listFilesTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::string argument =
        firstStringArgument(arguments, {"path", "dir", "directory", "target_dir", "targetDir", "folder", "root"})
            .value_or(workspace.string());
    const fs::path root = resolvePathArgument(argument, workspace);
    std::error_code error;
    if (!fs::exists(root, error)) return errorResult("Path does not exist at " + root.string() + ".");
    if (!isFolder(root)) return ToolResult{workspaceRelativePath(root, workspace), {}};
    std::string listing;
    std::size_t count = 0;
    walkFolder(root, true, [&](const WalkEntry& entry) {
        if (count > 0) listing += "\n";
        listing += workspaceRelativePath(entry.path, workspace) + (entry.isDirectory ? "/" : "");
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
    switch (editMode(arguments)) {
        case ToolEditMode::append:
            appendText(*content, file);
            return wroteResult("Appended", content->size(), file);
        case ToolEditMode::linesReplace:
            if (const auto target = firstStringArgument(arguments, {"old_code", "oldCode", "find", "search", "pattern"});
                target && itemExists(file)) {
                if (replaceFirstOccurrence(file, *target, *content)) {
                    return ToolResult{"Replaced 1 occurrence in " + file.string() + ".", {file}};
                }
                return errorResult("Target text not found in " + file.string() + ".");
            }
            break;
        case ToolEditMode::fullReplace:
            break;
    }
    writeTextFile(*content, file);
    return wroteResult("Wrote", content->size(), file);
}

ToolResult appendFileTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> argument = firstStringArgument(arguments, kWriteFileKeys);
    if (!argument) return errorResult("Missing path.");
    const std::optional<std::string> content = contentArgument(arguments);
    if (!content) return errorResult("Missing content.");
    const fs::path file = resolvePathArgument(*argument, workspace);
    appendText(*content, file);
    return wroteResult("Appended", content->size(), file);
}

ToolResult makeDirectoryTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> argument =
        firstStringArgument(arguments, {"path", "dir", "directory", "target_dir", "targetDir", "folder"});
    if (!argument) return errorResult("Missing path.");
    const fs::path folder = resolvePathArgument(*argument, workspace);
    if (itemExists(folder)) {
        if (isFolder(folder)) return ToolResult{"Directory already exists at " + folder.string() + ".", {}};
        return errorResult("File exists at " + folder.string() + ".");
    }
    try {
        fs::create_directories(folder);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    return ToolResult{"Created directory at " + folder.string() + ".", {folder}};
}

ToolResult touchFileTool(const ToolArgs& arguments, const fs::path& workspace) {
    const std::optional<std::string> argument = firstStringArgument(arguments, kWriteFileKeys);
    if (!argument) return errorResult("Missing path.");
    const fs::path file = resolvePathArgument(*argument, workspace);
    if (itemExists(file)) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) {
            return errorResult(std::error_code(errno, std::generic_category()).message());
        }
        return ToolResult{"Updated timestamp for " + file.string() + ".", {file}};
    }
    try {
        writeTextFile("", file);
    } catch (const std::exception& failure) {
        return errorResult(describeFailure(failure));
    }
    return ToolResult{"Created file at " + file.string() + ".", {file}};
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

    std::string merged;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const fs::path file = resolvePathArgument(paths[i], workspace);
        const std::string display = workspaceRelativePath(file, workspace);
        if (i > 0) merged += separator;
        std::error_code error;
        if (!fs::exists(file, error)) {
            merged += "<!-- Missing file: " + display + " -->";
        } else {
            merged += "# File: " + display + "\n\n" + readTextFile(file);
        }
    }
    writeTextFile(merged, output);
    return ToolResult{"Merged " + std::to_string(paths.size()) + " file(s) into " + output.string() + ".", {output}};
}

}  // namespace corvanta::cowork
