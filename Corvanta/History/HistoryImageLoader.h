#pragma once

#include <QImage>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "Foundation/PictureLoader.h"

class QThreadPool;

namespace corvanta {

class MainLoop;

// The decoded pictures of recorded interactions, keyed by file path, are kept in the process's
// shared picture cache.
using HistoryImageCache = PictureCache;

// Makes a picture follow one stored image file for a conversation turn: a 720-pixel thumbnail
// (upright, aspect kept), decoded on a worker pool and kept in the shared cache, so that a file
// already shown appears at once. Files larger than the attachment image cap are not decoded.
// Failures leave no picture and are not remembered. Main loop only; a decode that ends after the
// loader is gone, or after it was pointed at another file, only fills the cache.
class HistoryImageLoader {
public:
    static constexpr int kMaxPixelSize = 720;

    HistoryImageLoader(MainLoop& loop, HistoryImageCache& cache, QThreadPool* pool = nullptr);
    ~HistoryImageLoader();
    HistoryImageLoader(const HistoryImageLoader&) = delete;
    HistoryImageLoader& operator=(const HistoryImageLoader&) = delete;

    // Runs on the loop whenever image() changes.
    void setChangeHandler(std::function<void()> handler) { onChange_ = std::move(handler); }

    // Points the loader at a file (nullopt: none). The same file again changes nothing; another one
    // clears the picture at once and shows the new one from the cache or once it is decoded.
    void load(const std::optional<std::filesystem::path>& file);
    const QImage& image() const { return image_; }
    const std::optional<std::filesystem::path>& currentFile() const { return currentFile_; }
    bool isLoading() const { return currentFile_ && pictures_.isLoading(currentFile_->string()); }

    // The thumbnail of a file as the loader makes it; a null image on any failure.
    static QImage decodeFile(const std::filesystem::path& file, int maxPixelSize = kMaxPixelSize);
    // Decodes started by all loaders so far.
    static std::size_t decodeCount() { return decodes_.load(); }

private:
    void setImage(QImage image);

    PictureLoader pictures_;
    std::optional<std::filesystem::path> currentFile_;
    QImage image_;
    std::function<void()> onChange_;
    static std::atomic<std::size_t> decodes_;
};

}  // namespace corvanta
