#pragma once

// The image-file kit of the agent's image tools: checking and loading an image before it goes to
// a model, telling image files by their extension, gathering the images of a folder, naming an
// edited copy and writing image bytes. Free names and destination folders come from FileOps.h,
// the extension of image bytes from imageFileExtension() (Providers/TextHelpers.h).

#include "Cowork/CoworkShared.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

class WorkspaceDir;

// The bytes of a checked image, or the error text that refused it (exactly one is present).
struct LoadedImage {
    std::optional<std::string> bytes;
    std::optional<std::string> error;
};

// Checks, in order: something exists at the path ("Error: File not found at <path>."), its size
// is at most kMaxImageBytes ("Error: Image is too large.", tested before reading), it can be read
// ("Error: Unable to read image data.") and its bytes are a known image format ("Error: File is
// not a supported image.").
LoadedImage loadImageForAnalysis(const std::filesystem::path& file);
// The same for an image reached beneath the open workspace folder: one behind a link that leads
// out of the workspace (or swapped for one while it is read) is never read.
LoadedImage loadImageForAnalysis(const WorkspaceDir& workspace, const std::filesystem::path& file);

// True when the lower-cased extension is one of imageExtensions().
bool isImageFile(const std::filesystem::path& file);

// The image files at a path: the file itself when it is an image file, else the image files of
// the folder (in name order, hidden items skipped, subfolders only when `recursive`). A missing
// path gives an empty list.
std::vector<std::filesystem::path> collectImageFiles(const std::filesystem::path& path, bool recursive);
std::vector<std::filesystem::path> collectImageFiles(const WorkspaceDir& workspace, const std::filesystem::path& path,
                                                     bool recursive);

// A free "<base>_edited.<ext>" beside the source; <ext> is the source's extension, or the one of
// the edited bytes when the source has none. nullopt when every numbered name is taken.
std::optional<std::filesystem::path> editedImageURL(const std::filesystem::path& source, std::string_view edited);
std::optional<std::filesystem::path> editedImageURL(const WorkspaceDir& workspace, const std::filesystem::path& source,
                                                    std::string_view edited);

// Writes image bytes atomically, creating missing parent folders; an existing file is replaced
// whole. Throws std::filesystem::filesystem_error.
void writeImageData(std::string_view bytes, const std::filesystem::path& file);
// The same beneath the open workspace folder: written to a new file and renamed into place, so a
// link at the name is replaced, never followed; only a regular file is replaced.
void writeImageData(const WorkspaceDir& workspace, std::string_view bytes, const std::filesystem::path& file);

// The image a final answer names: resolved inside the workspace and loaded by
// loadImageForAnalysis(); nullopt for a blank path and on any failure.
std::optional<FinalImage> loadFinalImage(const std::optional<std::string>& path,
                                         const std::filesystem::path& workspace);

}  // namespace corvanta::cowork
