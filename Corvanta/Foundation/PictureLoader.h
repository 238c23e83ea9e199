#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

class QThreadPool;

// Pictures for views, made off the GUI thread: one helper that cuts a picture to its frame, one
// memory cache shared across the process and one loader that runs the decodes on workers and
// hands the results back on the main loop.
namespace corvanta {

class MainLoop;

// The picture scaled smoothly to fill `frame` (pixels), cut to it around its centre, with corners
// rounded by `radius` pixels (0: square corners). Premultiplied ARGB; null for a null picture or
// an empty frame. Any thread.
QImage roundedFill(const QImage& picture, QSize frame, double radius);

// A picture a view waits for, as far as it is made: ready to draw, none yet (the view draws a
// placeholder), or failed (the source is no picture; the view draws nothing).
struct LoadedPicture {
    QImage image;
    bool failed = false;
};

// Decoded pictures by key, shared by every loader that is handed it. Bounded by the number of
// pictures and by their decoded bytes (bytes per line times height); the least recently used go
// first. Safe on any thread.
class PictureCache {
public:
    static constexpr std::size_t kDefaultCountLimit = 120;
    static constexpr std::size_t kDefaultCostLimit = 80 * 1024 * 1024;

    explicit PictureCache(std::size_t countLimit = kDefaultCountLimit, std::size_t costLimit = kDefaultCostLimit)
        : countLimit_(countLimit), costLimit_(costLimit) {}

    // The process's cache, made on first use; it outlives every worker.
    static PictureCache& shared();

    std::optional<QImage> find(const std::string& key);
    // A picture larger than the cost limit is not kept.
    void insert(const std::string& key, QImage image);
    std::size_t count() const;
    std::size_t totalCost() const;
    bool contains(const std::string& key) const;

private:
    struct Item {
        QImage image;
        std::size_t cost = 0;
        std::list<std::string>::iterator recent;
    };
    void evict();  // with the lock held

    const std::size_t countLimit_;
    const std::size_t costLimit_;
    mutable std::mutex mutex_;
    std::map<std::string, Item> items_;
    std::list<std::string> recentFirst_;
    std::size_t totalCost_ = 0;
};

// Makes pictures for one view on a worker pool, each under a key the view chooses (a file and its
// size, a message and its frame). The calling thread never decodes: start() only queues the work
// and returns, so a paint may ask for a picture and draw a placeholder until it arrives. A key
// already being made by this loader is not started again. A picture made is put into the cache
// (when the loader has one) on the worker, then handed to the ready handler on the loop; a null
// picture means the source was no picture (it is not remembered, so a later start tries again).
// Main loop only; on a pool handed in, a result that arrives after the loader is gone only fills
// the cache.
class PictureLoader {
public:
    using Make = std::function<QImage()>;  // runs on a worker
    using Ready = std::function<void(const std::string& key, const QImage& picture)>;

    // `cache` may be null: the view keeps what it is handed. `pool` null: a pool of the loader's
    // own, whose waiting work is dropped and whose running work is waited for when the loader goes,
    // so no decode outlives it (nor runs while the application is torn down).
    explicit PictureLoader(MainLoop& loop, PictureCache* cache = &PictureCache::shared(), QThreadPool* pool = nullptr);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    void setReadyHandler(Ready handler) { onReady_ = std::move(handler); }

    // The cached picture of `key`; nullopt without a cache or on a miss. Never waits for a decode.
    std::optional<QImage> cached(const std::string& key) const;
    // Queues `make` for `key` unless this loader is making it already; true when it was queued.
    bool start(const std::string& key, Make make);
    bool isLoading(const std::string& key) const { return inFlight_.contains(key); }
    bool isLoading() const { return !inFlight_.empty(); }
    // Pictures this loader has queued so far.
    std::size_t decodeCount() const { return decodes_; }

private:
    void finished(const std::string& key, const QImage& picture);

    MainLoop& loop_;
    PictureCache* cache_;
    std::unique_ptr<QThreadPool> ownPool_;
    QThreadPool* pool_;
    std::unordered_set<std::string> inFlight_;
    std::size_t decodes_ = 0;
    Ready onReady_;
    std::shared_ptr<PictureLoader*> self_;
};

}  // namespace corvanta
