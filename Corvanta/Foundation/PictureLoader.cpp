#include "Foundation/PictureLoader.h"

#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

#include "Foundation/MainLoop.h"

namespace corvanta {

QImage roundedFill(const QImage& picture, QSize frame, double radius) {
    if (picture.isNull() || frame.isEmpty()) return {};
    const QImage filled = picture.scaled(frame, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (radius <= 0) {
        return filled
            .copy((filled.width() - frame.width()) / 2, (filled.height() - frame.height()) / 2, frame.width(),
                  frame.height())
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QImage rounded(frame, QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(frame)), radius, radius);
    painter.setClipPath(corners);
    painter.drawImage(QPointF((frame.width() - filled.width()) / 2.0, (frame.height() - filled.height()) / 2.0), filled);
    painter.end();
    return rounded;
}

// ---- PictureCache ---------------------------------------------------------------------------

PictureCache& PictureCache::shared() {
    static PictureCache* const cache = new PictureCache();  // outlives every worker
    return *cache;
}

std::optional<QImage> PictureCache::find(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const auto found = items_.find(key);
    if (found == items_.end()) return std::nullopt;
    recentFirst_.splice(recentFirst_.begin(), recentFirst_, found->second.recent);
    return found->second.image;
}

void PictureCache::insert(const std::string& key, QImage image) {
    const auto cost = static_cast<std::size_t>(image.sizeInBytes());
    const std::lock_guard lock(mutex_);
    if (const auto found = items_.find(key); found != items_.end()) {
        totalCost_ -= found->second.cost;
        recentFirst_.erase(found->second.recent);
        items_.erase(found);
    }
    if (cost > costLimit_ || countLimit_ == 0) return;
    recentFirst_.push_front(key);
    items_.emplace(key, Item{std::move(image), cost, recentFirst_.begin()});
    totalCost_ += cost;
    evict();
}

void PictureCache::evict() {
    while (!recentFirst_.empty() && (items_.size() > countLimit_ || totalCost_ > costLimit_)) {
        const auto found = items_.find(recentFirst_.back());
        totalCost_ -= found->second.cost;
        items_.erase(found);
        recentFirst_.pop_back();
    }
}

std::size_t PictureCache::count() const {
    const std::lock_guard lock(mutex_);
    return items_.size();
}

std::size_t PictureCache::totalCost() const {
    const std::lock_guard lock(mutex_);
    return totalCost_;
}

bool PictureCache::contains(const std::string& key) const {
    const std::lock_guard lock(mutex_);
    return items_.contains(key);
}

// ---- PictureLoader --------------------------------------------------------------------------

PictureLoader::PictureLoader(MainLoop& loop, PictureCache* cache, QThreadPool* pool)
    : loop_(loop), cache_(cache), ownPool_(pool == nullptr ? std::make_unique<QThreadPool>() : nullptr),
      pool_(pool != nullptr ? pool : ownPool_.get()), self_(std::make_shared<PictureLoader*>(this)) {
    if (ownPool_) ownPool_->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
}

PictureLoader::~PictureLoader() {
    self_.reset();
    if (ownPool_) {
        // Pictures not started are dropped; those being made end here (a decode, not a queue).
        ownPool_->clear();
        ownPool_->waitForDone();
    }
}

std::optional<QImage> PictureLoader::cached(const std::string& key) const {
    return cache_ != nullptr ? cache_->find(key) : std::nullopt;
}

bool PictureLoader::start(const std::string& key, Make make) {
    if (!inFlight_.insert(key).second) return false;
    ++decodes_;
    pool_->start([key, make = std::move(make), cache = cache_, link = loop_.link(), weak = std::weak_ptr(self_)] {
        QImage picture = make();
        if (!picture.isNull() && cache != nullptr) cache->insert(key, picture);
        link->post([key, weak, picture = std::move(picture)] {
            if (const auto self = weak.lock()) (*self)->finished(key, picture);
        });
    });
    return true;
}

void PictureLoader::finished(const std::string& key, const QImage& picture) {
    inFlight_.erase(key);
    if (onReady_) onReady_(key, picture);
}

}  // namespace corvanta
