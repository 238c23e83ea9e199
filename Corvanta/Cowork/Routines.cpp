#include "Cowork/Routines.h"

#include "Cowork/CoworkShared.h"
#include "Cowork/CoworkTools.h"
#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/Text.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace corvanta::cowork {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRoutineSnippetChars = 2000;
constexpr std::string_view kRoutineFolderName = "routine";
constexpr std::string_view kRoutineCacheFolderName = "CoworkRoutines";

// The cleaned reference as a relative path, or nullopt when it is empty, absolute or has a ".."
// component (split at "/" and at "\", so no spelling of a parent step gets through).
std::optional<fs::path> confinedRelativePath(std::string_view reference) {
    const std::string cleaned = cleanPathArgument(reference);
    if (cleaned.empty() || cleaned.front() == '/') return std::nullopt;
    std::size_t start = 0;
    while (start <= cleaned.size()) {
        const std::size_t end = cleaned.find_first_of("/\\", start);
        const std::size_t stop = end == std::string::npos ? cleaned.size() : end;
        if (std::string_view(cleaned).substr(start, stop - start) == "..") return std::nullopt;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fs::path(cleaned);
}

// The reference resolved against a folder, when it is allowed and stays inside that folder.
std::optional<fs::path> confinedTarget(std::string_view reference, const fs::path& folder) {
    const auto relative = confinedRelativePath(reference);
    if (!relative) return std::nullopt;
    fs::path target = folder / *relative;
    if (!isInsideWorkspace(target, folder)) return std::nullopt;
    return target;
}

std::optional<fs::path> firstExisting(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (fs::exists(candidate, error)) return candidate;
    }
    return std::nullopt;
}

std::string notFoundMessage(std::string_view reference, bool isEnglish) {
    if (isEnglish) {
        return "Routine file referenced but not found in workspace and no bundled routines available: " +
               std::string(reference) + ".";
    }
    return "引用的 Routine 文件在工作区未找到，且未能从内置模板获取：" + std::string(reference) + "。";
}

std::string unreadableMessage(std::string_view reference, bool isEnglish) {
    if (isEnglish) return "Routine file referenced but empty or unreadable: " + std::string(reference) + ".";
    return "检测到 Routine 文件但无法读取或为空：" + std::string(reference) + "。";
}

std::mutex& routineMutex() {
    static std::mutex mutex;
    return mutex;
}

bool isRoutinePathCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '/';
}

}  // namespace

RoutineSources RoutineSources::fromProcess(std::optional<fs::path> applicationSupportDirectory) {
    RoutineSources sources;
    if (const char* value = std::getenv("COWORK_ROUTINE_DIR")) sources.environmentDirectory = std::string(value);
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error && program.has_parent_path()) {
        const fs::path folder = program.parent_path();
        sources.bundledDirectories.push_back((folder / ".." / "share" / "Corvanta" / kRoutineFolderName).lexically_normal());
        sources.bundledDirectories.push_back(folder / kRoutineFolderName);
    }
    sources.applicationSupportDirectory = std::move(applicationSupportDirectory);
    return sources;
}

// The leftmost "routine/" or "routine\" followed by path characters (letters, digits, "_", "-", ".",
// "/") that hold ".txt" after at least one of them; the reference runs to the last such ".txt" of
// the run. One scan: a run that holds no such ".txt" is not searched again from the "routine"s
// inside it, which all end with the same run.
std::optional<std::string> firstRoutineReference(std::string_view text) {
    constexpr std::string_view kWord = "routine";
    constexpr std::string_view kExtension = ".txt";
    std::size_t from = 0;
    for (std::size_t at = text.find(kWord); at != std::string_view::npos; at = text.find(kWord, from)) {
        const std::size_t separator = at + kWord.size();
        if (separator >= text.size() || (text[separator] != '/' && text[separator] != '\\')) {
            from = at + 1;
            continue;
        }
        const std::size_t pathStart = separator + 1;
        std::size_t runEnd = pathStart;
        while (runEnd < text.size() && isRoutinePathCharacter(text[runEnd])) ++runEnd;
        const std::string_view run = text.substr(pathStart, runEnd - pathStart);
        const std::size_t extension = run.rfind(kExtension);
        if (extension != std::string_view::npos && extension >= 1) {
            return std::string(text.substr(at, pathStart + extension + kExtension.size() - at));
        }
        // A "routine/" that starts inside the run shares its end and so finds nothing either; only a
        // "routine" that ends right before a "\" just past the run can still give a reference.
        from = std::max(at + 1, runEnd >= kWord.size() ? runEnd - kWord.size() : 0);
    }
    return std::nullopt;
}

std::optional<fs::path> routineCacheDirectory(const RoutineSources& sources) {
    if (!sources.applicationSupportDirectory) return std::nullopt;
    fs::path folder = *sources.applicationSupportDirectory / kRoutineCacheFolderName;
    std::error_code error;
    if (!fs::exists(folder, error)) fs::create_directories(folder, error);
    return folder;
}

std::optional<fs::path> routineSourceDirectory(const RoutineSources& sources) {
    if (sources.environmentDirectory && !text::trimmed(*sources.environmentDirectory).empty()) {
        std::error_code error;
        fs::path folder = fs::absolute(fs::path(*sources.environmentDirectory), error).lexically_normal();
        if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
        if (!error && fs::exists(folder, error)) return folder;
    }
    if (auto bundled = firstExisting(sources.bundledDirectories)) return bundled;
    if (auto cache = routineCacheDirectory(sources)) {
        std::error_code error;
        if (fs::exists(*cache, error)) return cache;
    }
    return std::nullopt;
}

std::optional<fs::path> cachedRoutineFile(std::string_view reference, const RoutineSources& sources) {
    const auto cache = routineCacheDirectory(sources);
    if (!cache) return std::nullopt;
    auto file = confinedTarget(reference, *cache);
    std::error_code error;
    if (!file || !fs::is_regular_file(*file, error)) return std::nullopt;
    return file;
}

void copyDirectoryContents(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (itemExists(target)) continue;
        if (entry.is_symlink()) {
            // A linked folder could lead back into the tree; only linked files are copied.
            if (entry.is_directory()) continue;
            if (entry.is_regular_file()) fs::copy_file(entry.path(), target);
            continue;
        }
        if (entry.is_directory()) {
            copyDirectoryContents(entry.path(), target);
        } else {
            fs::copy_file(entry.path(), target);
        }
    }
}

bool ensureWorkspaceRoutineFolder(const fs::path& workspace, const RoutineSources& sources) {
    const fs::path folder = workspace / kRoutineFolderName;
    std::error_code error;
    if (fs::exists(folder, error)) return true;
    const auto source = routineSourceDirectory(sources);
    if (!source) return false;
    // A source that holds the workspace would be copied into itself without end.
    if (!isInsideWorkspace(folder, workspace) || isInsideWorkspace(folder, *source)) return false;
    try {
        copyDirectoryContents(*source, folder);
        return true;
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

std::optional<fs::path> loadRoutine(std::string_view reference, const fs::path& workspace,
                                    const RoutineSources& sources) {
    const std::lock_guard lock(routineMutex());
    const auto target = confinedTarget(reference, workspace);
    if (!target) return std::nullopt;
    if (itemExists(*target)) return target;
    if (ensureWorkspaceRoutineFolder(workspace, sources) && itemExists(*target)) return target;

    const auto cached = cachedRoutineFile(reference, sources);
    if (!cached) return std::nullopt;
    try {
        fs::create_directories(target->parent_path());
        // The folders just made must not have led the target out of the workspace.
        if (!isInsideWorkspace(*target, workspace) || itemExists(*target)) return std::nullopt;
        fs::copy_file(*cached, *target);
        return target;
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

RoutineInclusion includeRoutine(std::string_view taskPrompt, const fs::path& workspace,
                                const RoutineSources& sources, const CoworkTools& tools, bool isEnglish) {
    RoutineInclusion inclusion;
    inclusion.reference = firstRoutineReference(taskPrompt);
    if (!inclusion.reference) return inclusion;
    const std::string& reference = *inclusion.reference;

    const auto file = loadRoutine(reference, workspace, sources);
    if (!file) {
        inclusion.promptAddition = "\n\n[System] " + notFoundMessage(reference, isEnglish);
        return inclusion;
    }
    std::string routine;
    try {
        // Only a regular file is read: the tools answer a missing one with an error text.
        if (fs::is_regular_file(*file)) routine = text::trimmed(tools.readTextFile(*file));
    } catch (const std::exception&) {
        routine.clear();
    }
    if (routine.empty()) {
        inclusion.promptAddition = "\n\n[System] " + unreadableMessage(reference, isEnglish);
        return inclusion;
    }
    inclusion.promptAddition = "\n\n[Routine]\n" + routine;
    inclusion.snippet = truncatedText(routine, kRoutineSnippetChars);
    return inclusion;
}

}  // namespace corvanta::cowork
