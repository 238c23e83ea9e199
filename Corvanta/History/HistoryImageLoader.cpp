#include "History/HistoryImageLoader.h"

#include <QThreadPool>

#include <system_error>

#include "Foundation/AtomicFile.h"
#include "Foundation/ImageKit.h"
#include "Foundation/MainLoop.h"
#include "History/AttachmentIntake.h"

namespace corvanta {

namespace fs = std::filesystem;

std::atomic<std::size_t> HistoryImageLoader::decodes_{0};

// ---- HistoryImageCache ----------------------------------------------------------------------

HistoryImageCache& HistoryImageCache::shared() {
    static HistoryImageCache* const cache = new HistoryImageCache();  // outlives every worker
    return *cache;
}

std::optional<QImage> HistoryImageCache::find(const fs::path& file) {
    const std::lock_guard lock(mutex_);
    const auto found = items_.find(file);
    if (found == items_.end()) return std::nullopt;
    recentFirst_.splice(recentFirst_.begin(), recentFirst_, found->second.recent);
    return found->second.image;
}

void HistoryImageCache::insert(const fs::path& file, QImage image) {
    const auto cost = static_cast<std::size_t>(image.sizeInBytes());
    const std::lock_guard lock(mutex_);
    if (const auto found = items_.find(file); found != items_.end()) {
        totalCost_ -= found->second.cost;
        recentFirst_.erase(found->second.recent);
        items_.erase(found);
    }
    if (cost > costLimit_ || countLimit_ == 0) return;
    recentFirst_.push_front(file);
    items_.emplace(file, Item{std::move(image), cost, recentFirst_.begin()});
    totalCost_ += cost;
    evict();
}

void HistoryImageCache::evict() {
    while (!recentFirst_.empty() && (items_.size() > countLimit_ || totalCost_ > costLimit_)) {
        const auto found = items_.find(recentFirst_.back());
        totalCost_ -= found->second.cost;
        items_.erase(found);
        recentFirst_.pop_back();
    }
}

std::size_t HistoryImageCache::count() const {
    const std::lock_guard lock(mutex_);
    return items_.size();
}

std::size_t HistoryImageCache::totalCost() const {
    const std::lock_guard lock(mutex_);
    return totalCost_;
}

bool HistoryImageCache::contains(const fs::path& file) const {
    const std::lock_guard lock(mutex_);
    return items_.contains(file);
}

// ---- HistoryImageLoader ---------------------------------------------------------------------

HistoryImageLoader::HistoryImageLoader(MainLoop& loop, HistoryImageCache& cache, QThreadPool* pool)
    : loop_(loop), cache_(cache), pool_(pool != nullptr ? pool : QThreadPool::globalInstance()),
      self_(std::make_shared<HistoryImageLoader*>(this)) {}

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
    loading_ = false;
    setImage({});
    if (!file) return;
    if (std::optional<QImage> cached = cache_.find(*file)) {
        setImage(std::move(*cached));
        return;
    }
    loading_ = true;
    ++decodes_;
    pool_->start([file = *file, cache = &cache_, link = loop_.link(), weak = std::weak_ptr(self_)] {
        QImage image = decodeFile(file);
        if (!image.isNull()) cache->insert(file, image);
        link->post([file, weak, image = std::move(image)]() mutable {
            const auto self = weak.lock();
            if (!self || (*self)->currentFile_ != file) return;
            (*self)->loading_ = false;
            (*self)->setImage(std::move(image));
        });
    });
}

void HistoryImageLoader::setImage(QImage image) {
    const bool changed = !(image.isNull() && image_.isNull());
    image_ = std::move(image);
    if (changed && onChange_) onChange_();
}

}  // namespace corvanta
