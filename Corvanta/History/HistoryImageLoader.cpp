#include "History/HistoryImageLoader.h"

#include <system_error>

#include "Foundation/AtomicFile.h"
#include "Foundation/ImageKit.h"
#include "Foundation/MainLoop.h"
#include "History/AttachmentIntake.h"

namespace corvanta {

namespace fs = std::filesystem;

std::atomic<std::size_t> HistoryImageLoader::decodes_{0};

HistoryImageLoader::HistoryImageLoader(MainLoop& loop, HistoryImageCache& cache, QThreadPool* pool)
    : pictures_(loop, &cache, pool) {
    pictures_.setReadyHandler([this](const std::string& key, const QImage& picture) {
        // A result for a file the loader has since left only filled the cache.
        if (currentFile_ && currentFile_->string() == key) setImage(picture);
    });
}

HistoryImageLoader::~HistoryImageLoader() = default;

QImage HistoryImageLoader::decodeFile(const fs::path& file, int maxPixelSize) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > kAttachmentImageMaxFileBytes) return {};
    Expected<std::string> bytes = readFile(file);
    if (!bytes) return {};
    Expected<QImage> thumbnail = decodeThumbnail(*bytes, ImageBound::maxSide(std::max(1, maxPixelSize)));
    return thumbnail ? std::move(thumbnail).value() : QImage();
}

void HistoryImageLoader::load(const std::optional<fs::path>& file) {
    if (file == currentFile_) return;
    currentFile_ = file;
    setImage({});
    if (!file) return;
    if (std::optional<QImage> cached = pictures_.cached(file->string())) {
        setImage(std::move(*cached));
        return;
    }
    if (pictures_.start(file->string(), [file = *file] { return decodeFile(file); })) ++decodes_;
}

void HistoryImageLoader::setImage(QImage image) {
    const bool changed = !(image.isNull() && image_.isNull());
    image_ = std::move(image);
    if (changed && onChange_) onChange_();
}

}  // namespace corvanta
