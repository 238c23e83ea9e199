#include "Cowork/Tools/ImageFiles.h"

#include "Cowork/Tools/FileOps.h"
#include "Cowork/Tools/ToolArguments.h"
#include "Cowork/Tools/WorkspaceDir.h"
#include "Cowork/Tools/WorkspacePaths.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/ImageSniffer.h"
#include "Foundation/Text.h"
#include "Providers/TextHelpers.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanta::cowork {

namespace fs = std::filesystem;

LoadedImage loadImageForAnalysis(const fs::path& file) {
    if (!itemExists(file)) return {std::nullopt, "Error: File not found at " + shownPath(file) + "."};
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && static_cast<std::uintmax_t>(info.st_size) > kMaxImageBytes) {
        return {std::nullopt, "Error: Image is too large."};
    }
    Expected<std::string> bytes = readFile(file);
    if (!bytes) return {std::nullopt, "Error: Unable to read image data."};
    if (!sniffImageType(*bytes)) return {std::nullopt, "Error: File is not a supported image."};
    return {std::move(*bytes), std::nullopt};
}

LoadedImage loadImageForAnalysis(const WorkspaceDir& workspace, const fs::path& file) {
    const std::optional<std::string> relative = workspace.relativePath(file);
    FileDescriptor descriptor;
    if (relative) descriptor = FileDescriptor(openBeneath(workspace.descriptor(), *relative, O_RDONLY));
    if (!descriptor) {
        if (!workspace.exists(file)) return {std::nullopt, "Error: File not found at " + shownPath(file) + "."};
        return {std::nullopt, "Error: Unable to read image data."};
    }
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {std::nullopt, "Error: Unable to read image data."};
    }
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxImageBytes) return {std::nullopt, "Error: Image is too large."};
    std::string bytes;
    std::vector<char> buffer(1 << 16);
    while (bytes.size() <= kMaxImageBytes) {
        const ssize_t count = ::read(descriptor.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return {std::nullopt, "Error: Unable to read image data."};
        }
        if (count == 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    if (bytes.size() > kMaxImageBytes) return {std::nullopt, "Error: Image is too large."};
    if (!sniffImageType(bytes)) return {std::nullopt, "Error: File is not a supported image."};
    return {std::move(bytes), std::nullopt};
}

std::vector<fs::path> collectImageFiles(const WorkspaceDir& workspace, const fs::path& path, bool recursive) {
    if (!workspace.exists(path)) return {};
    if (!workspace.isFolder(path)) return isImageFile(path) ? std::vector<fs::path>{path} : std::vector<fs::path>{};
    std::vector<fs::path> images;
    workspace.walk(path, recursive, [&](const WalkEntry& entry) {
        if (!entry.isDirectory && isImageFile(entry.path)) images.push_back(entry.path);
        return true;
    });
    return images;
}

std::optional<fs::path> editedImageURL(const WorkspaceDir& workspace, const fs::path& source, std::string_view edited) {
    std::string extension = source.has_extension() ? source.extension().string().substr(1) : std::string();
    if (extension.empty()) extension = imageFileExtension(edited);
    return workspace.uniqueDestination(source.parent_path() / (source.stem().string() + "_edited." + extension));
}

void writeImageData(const WorkspaceDir& workspace, std::string_view bytes, const fs::path& file) {
    workspace.write(file, bytes);
}

bool isImageFile(const fs::path& file) { return imageExtensions().contains(lowercasedExtension(file)); }

std::vector<fs::path> collectImageFiles(const fs::path& path, bool recursive) {
    if (!itemExists(path)) return {};
    if (!isFolder(path)) return isImageFile(path) ? std::vector<fs::path>{path} : std::vector<fs::path>{};
    std::vector<fs::path> images;
    walkFolder(path, recursive, [&](const WalkEntry& entry) {
        if (!entry.isDirectory && isImageFile(entry.path)) images.push_back(entry.path);
        return true;
    });
    return images;
}

std::optional<fs::path> editedImageURL(const fs::path& source, std::string_view edited) {
    std::string extension = source.has_extension() ? source.extension().string().substr(1) : std::string();
    if (extension.empty()) extension = imageFileExtension(edited);
    const fs::path candidate = source.parent_path() / (source.stem().string() + "_edited." + extension);
    return uniqueDestinationURL(candidate);
}

void writeImageData(std::string_view bytes, const fs::path& file) { writeTextFile(bytes, file); }

std::optional<FinalImage> loadFinalImage(const std::optional<std::string>& path, const fs::path& workspace) {
    if (!path || text::trimmed(*path).empty()) return std::nullopt;
    fs::path file;
    try {
        file = resolvePathArgument(*path, workspace);
    } catch (const CoworkError&) {
        return std::nullopt;
    }
    LoadedImage image;
    try {
        image = loadImageForAnalysis(WorkspaceDir(workspace), file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!image.bytes) return std::nullopt;
    return FinalImage{std::move(*image.bytes), file};
}

}  // namespace corvanta::cowork
