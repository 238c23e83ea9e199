#pragma once

#include <QImage>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QThreadPool;

namespace corvanta {

class MainLoop;

// Decoded pictures of recorded interactions, shared by every loader of the process. Bounded by
// the number of pictures and by their decoded bytes (bytes per line times height); the least
// recently used go first. Safe on any thread.
class HistoryImageCache {
public:
    static constexpr std::size_t kDefaultCountLimit = 120;
    static constexpr std::size_t kDefaultCostLimit = 80 * 1024 * 1024;

    explicit HistoryImageCache(std::size_t countLimit = kDefaultCountLimit, std::size_t costLimit = kDefaultCostLimit)
        : countLimit_(countLimit), costLimit_(costLimit) {}

    // The process's cache, made on first use.
    static HistoryImageCache& shared();

    std::optional<QImage> find(const std::filesystem::path& file);
    // A picture larger than the cost limit is not kept.
    void insert(const std::filesystem::path& file, QImage image);
    std::size_t count() const;
    std::size_t totalCost() const;
    bool contains(const std::filesystem::path& file) const;

private:
    struct Item {
        QImage image;
        std::size_t cost = 0;
        std::list<std::filesystem::path>::iterator recent;
    };
    void evict();  // with the lock held

    const std::size_t countLimit_;
    const std::size_t costLimit_;
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, Item> items_;
    std::list<std::filesystem::path> recentFirst_;
    std::size_t totalCost_ = 0;
};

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
    bool isLoading() const { return loading_; }

    // The thumbnail of a file as the loader makes it; a null image on any failure.
    static QImage decodeFile(const std::filesystem::path& file, int maxPixelSize = kMaxPixelSize);
    // Decodes started by all loaders so far.
    static std::size_t decodeCount() { return decodes_.load(); }

private:
    void setImage(QImage image);

    MainLoop& loop_;
    HistoryImageCache& cache_;
    QThreadPool* pool_;
    std::optional<std::filesystem::path> currentFile_;
    QImage image_;
    bool loading_ = false;
    std::function<void()> onChange_;
    std::shared_ptr<HistoryImageLoader*> self_;
    static std::atomic<std::size_t> decodes_;
};

}  // namespace corvanta
