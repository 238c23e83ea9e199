#include "Cowork/Tools/BatchImageEdit.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/ImageEditTool.h"
#include "Cowork/Tools/ImageFiles.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace corvanta::cowork {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kDefaultChunkSize = 4;
constexpr std::int64_t kMaxChunkSize = 8;
constexpr std::size_t kMaxListedEdited = 10;
constexpr std::size_t kMaxListedFailed = 5;

// Where the edited images go: into a folder, into one file, or (neither) over or beside the
// sources, as replace decides.
struct BatchOutput {
    std::optional<fs::path> folder;
    std::optional<fs::path> file;
};

struct BatchJob {
    std::string instruction;
    BatchOutput output;
    bool replace = true;
    const ToolContext* context = nullptr;
    const WorkspaceDir* folder = nullptr;
    // Choosing a destination and writing it happen for one image at a time, so two images never
    // take the same free name.
    std::mutex placing;
};

EditOutcome failed(const fs::path& source, std::string detail) {
    return EditOutcome{source, std::nullopt, EditOutcome::Status::failed, std::move(detail)};
}

std::optional<fs::path> plannedDestination(const fs::path& source, const std::string& edited, const BatchJob& job) {
    if (job.output.folder) return *job.output.folder / source.filename();
    if (job.output.file) return *job.output.file;
    if (job.replace) return source;
    return editedImageURL(*job.folder, source, edited);
}

EditOutcome editOneImage(const fs::path& source, BatchJob& job) {
    LoadedImage image = loadImageForAnalysis(*job.folder, source);
    if (!image.bytes) return failed(source, image.error.value_or("Unable to read image."));
    std::string edited;
    try {
        edited = requestImageEdit(*job.context, job.instruction, *image.bytes);
    } catch (const std::exception& failure) {
        return failed(source, failure.what());
    }
    const std::lock_guard lock(job.placing);
    std::optional<fs::path> destination = plannedDestination(source, edited, job);
    if (!destination) return failed(source, "Unable to determine output path.");
    if (!job.replace && job.folder->exists(*destination)) {
        destination = job.folder->uniqueDestination(*destination);
        if (!destination) return failed(source, "Unable to create unique output path.");
    }
    try {
        // Without replace the free name is taken exclusively: nothing that appeared meanwhile is replaced.
        if (job.replace) {
            writeImageData(*job.folder, edited, *destination);
        } else {
            job.folder->create(*destination, edited);
        }
    } catch (const std::exception& failure) {
        return failed(source, describeFailure(failure));
    }
    return EditOutcome{source, destination, EditOutcome::Status::edited, std::nullopt};
}

// The images a path names, sorted by path (byte order) and cut to the limit.
std::vector<fs::path> batchImages(const WorkspaceDir& folder, const fs::path& path, bool recursive,
                                  std::int64_t limit) {
    std::vector<fs::path> images =
        folder.isFolder(path) ? collectImageFiles(folder, path, recursive)
                       : (isImageFile(path) ? std::vector<fs::path>{path} : std::vector<fs::path>{});
    std::sort(images.begin(), images.end(), [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
    if (limit >= 1 && static_cast<std::size_t>(limit) < images.size()) images.resize(static_cast<std::size_t>(limit));
    return images;
}

// nullopt with the refusal text in `error` when an existing file is named for several images.
std::optional<BatchOutput> batchOutput(const WorkspaceDir& folder, const std::string& outputText,
                                       const fs::path& workspace, std::size_t imageCount, std::string& error) {
    const fs::path resolved = resolvePathArgument(outputText, workspace);
    if (!folder.exists(resolved)) {
        if (imageCount == 1 && !outputText.ends_with('/') && !outputText.ends_with('\\')) {
            return BatchOutput{std::nullopt, resolved};
        }
        folder.makeFolders(resolved);
        return BatchOutput{resolved, std::nullopt};
    }
    if (folder.isFolder(resolved)) return BatchOutput{resolved, std::nullopt};
    if (imageCount == 1) return BatchOutput{std::nullopt, resolved};
    error = "output_path must be a directory for multiple images.";
    return std::nullopt;
}

std::vector<EditOutcome> editInChunks(const std::vector<fs::path>& images, std::size_t chunkSize, BatchJob& job) {
    std::vector<std::optional<EditOutcome>> results(images.size());
    const auto editAt = [&](std::size_t index) {
        try {
            results.at(index).emplace(editOneImage(images[index], job));
        } catch (const std::exception& failure) {
            results.at(index).emplace(failed(images[index], failure.what()));
        }
    };
    runInChunks(images.size(), chunkSize, editAt);
    std::vector<EditOutcome> outcomes;
    for (auto& slot : results) outcomes.push_back(std::move(*slot));
    return outcomes;
}

ToolResult batchSummary(std::vector<EditOutcome> outcomes, const BatchOutput& output, const fs::path& workspace) {
    std::vector<EditOutcome> edited;
    std::vector<EditOutcome> failures;
    for (EditOutcome& outcome : outcomes) {
        (outcome.status == EditOutcome::Status::edited ? edited : failures).push_back(std::move(outcome));
    }
    const auto bySource = [](const EditOutcome& a, const EditOutcome& b) { return a.source.string() < b.source.string(); };
    std::sort(edited.begin(), edited.end(), bySource);
    std::sort(failures.begin(), failures.end(), bySource);
    if (edited.empty()) return errorResult("No images edited. " + failures.front().detail.value_or(""));

    std::string text = "Edited " + std::to_string(edited.size()) + " image(s).";
    if (!failures.empty()) text += " Failed " + std::to_string(failures.size()) + ".";
    if (output.folder) text += " Output: " + output.folder->string() + ".";
    if (output.file) text += " Output: " + output.file->string() + ".";
    text += "\nFiles:";
    std::vector<fs::path> touched;
    for (std::size_t i = 0; i < edited.size(); ++i) {
        touched.push_back(*edited[i].destination);
        if (i >= kMaxListedEdited) continue;
        text += "\n" + shownRelativePath(edited[i].source, workspace) + " -> " +
                shownRelativePath(*edited[i].destination, workspace);
    }
    if (edited.size() > kMaxListedEdited) {
        text += "\n... (" + std::to_string(edited.size() - kMaxListedEdited) + " more)";
    }
    if (!failures.empty()) {
        text += "\nFailed:";
        for (std::size_t i = 0; i < failures.size() && i < kMaxListedFailed; ++i) {
            text += "\n" + shownRelativePath(failures[i].source, workspace) + ": " + failures[i].detail.value_or("");
        }
    }
    return ToolResult{std::move(text), std::move(touched)};
}

}  // namespace

void runInChunks(std::size_t count, std::size_t chunkSize, const std::function<void(std::size_t)>& work) {
    chunkSize = std::max<std::size_t>(chunkSize, 1);
    for (std::size_t start = 0; start < count; start += chunkSize) {
        const std::size_t end = std::min(count, start + chunkSize);
        std::vector<std::jthread> chunk;
        for (std::size_t index = start; index < end; ++index) chunk.emplace_back([&work, index] { work(index); });
    }
}

std::size_t editChunkSize(const ToolArgs& arguments) {
    const std::int64_t value =
        intArgument(firstPresent(arguments, {"concurrency", "max_concurrency", "parallel"}), kDefaultChunkSize);
    return static_cast<std::size_t>(std::clamp<std::int64_t>(value, 1, kMaxChunkSize));
}

ToolResult editImagesTool(const ToolArgs& arguments, const fs::path& workspace, const ToolContext& context) {
    const auto pathText = firstStringArgument(arguments, {"path", "dir", "directory", "target_dir", "targetDir", "folder"});
    if (!pathText) return errorResult("Missing path.");
    const auto instruction = firstStringArgument(arguments, kEditInstructionKeys);
    if (!instruction) return errorResult("Missing prompt.");
    const bool recursive = boolArgument(firstPresent(arguments, {"recursive"}), false);
    const std::int64_t limit = intArgument(firstPresent(arguments, {"max_images", "maxImages", "limit"}), 0);

    const fs::path path = resolvePathArgument(*pathText, workspace);
    const WorkspaceDir folder(workspace);
    if (!folder.exists(path)) return errorResult("Path does not exist at " + shownPath(path) + ".");
    const std::vector<fs::path> images = batchImages(folder, path, recursive, limit);
    if (images.empty()) return errorResult("No images found.");

    const auto outputText = firstStringArgument(
        arguments, {"output_dir", "outputDir", "output", "to", "destination", "dest", "target"});
    BatchJob job;
    job.instruction = *instruction;
    job.context = &context;
    job.folder = &folder;
    if (outputText) {
        std::string refusal;
        const auto output = batchOutput(folder, *outputText, workspace, images.size(), refusal);
        if (!output) return errorResult(refusal);
        job.output = *output;
    }
    job.replace = replaceArgument(arguments, outputText.has_value());
    return batchSummary(editInChunks(images, editChunkSize(arguments), job), job.output, workspace);
}

}  // namespace corvanta::cowork
