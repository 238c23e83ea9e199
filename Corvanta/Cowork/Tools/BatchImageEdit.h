#pragma once

// edit_images: one instruction applied to many images (a folder, optionally with its subfolders,
// or one file), edited side by side in chunks of a bounded size, with one summary of all outcomes.

#include "Cowork/Tools/ToolContext.h"
#include "Cowork/Tools/ToolTypes.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvanta::cowork {

// How one image of a batch ended.
struct EditOutcome {
    enum class Status { edited, skipped, failed };

    std::filesystem::path source;
    std::optional<std::filesystem::path> destination;
    Status status = Status::failed;
    std::optional<std::string> detail;
};

// Calls work(0) … work(count - 1) in consecutive chunks of `chunkSize` (at least 1): the calls of
// one chunk run at the same time, each on its own thread, and the next chunk starts only when
// every call of the current one has returned. `work` must not throw.
void runInChunks(std::size_t count, std::size_t chunkSize, const std::function<void(std::size_t)>& work);

// The chunk size of a batch: "concurrency", else "max_concurrency", else "parallel", clamped to
// 1…8; 4 when absent or unreadable.
std::size_t editChunkSize(const ToolArgs& arguments);

// Reads the images, the instruction, recursive, max_images (only 1 or more limits), the chunk
// size (concurrency, clamped to 1…8, default 4), the output folder or file and replace (default
// on without an output). Every image is attempted; one failing never stops the others. The
// summary lists at most 10 edited and 5 failed images, ordered by source path. Path refusals and
// output folder creation failures are thrown.
ToolResult editImagesTool(const ToolArgs& arguments, const std::filesystem::path& workspace,
                          const ToolContext& context);

}  // namespace corvanta::cowork
