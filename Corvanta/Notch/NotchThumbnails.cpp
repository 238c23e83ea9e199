#include "Notch/NotchThumbnails.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "Foundation/AtomicFile.h"
#include "Foundation/ImageKit.h"
#include "Foundation/MainLoop.h"

namespace corvanta {
namespace fs = std::filesystem;

QImage squareThumbnail(std::string_view bytes, int side) {
    side = std::max(side, 1);
    const std::optional<QSize> stored = imagePixelSize(bytes);
    if (!stored || stored->isEmpty()) return {};
    // To fill the square the shorter side needs `side` pixels; the longer one follows the aspect
    // (bounded, so a panorama is not decoded at full length only to be cropped away).
    const double aspect = static_cast<double>(std::max(stored->width(), stored->height())) /
                          std::min(stored->width(), stored->height());
    const int longer = static_cast<int>(std::ceil(side * std::min(aspect, 4.0)));
    Expected<QImage> decoded = decodeThumbnail(bytes, ImageBound::maxSide(longer));
    if (!decoded || decoded->isNull()) return {};
    const QImage filled = decoded->scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return filled
        .copy((filled.width() - side) / 2, (filled.height() - side) / 2, side, side)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

NotchThumbnailLoader::NotchThumbnailLoader(MainLoop& loop)
    : loop_(loop), self_(std::make_shared<NotchThumbnailLoader*>(this)) {}

NotchThumbnailLoader::~NotchThumbnailLoader() { self_.reset(); }

NotchThumbnailLoader::Result NotchThumbnailLoader::request(const fs::path& file, int side) {
    std::error_code error;
    const fs::file_time_type modified = fs::last_write_time(file, error);
    const std::uintmax_t size = error ? 0 : fs::file_size(file, error);
    if (error || !fs::is_regular_file(file, error) || size > kMaxFileBytes) return {State::missing, {}};
    const Key key{file, modified, size, side};
    if (auto found = items_.find(key); found != items_.end()) {
        touch(found->second, key);
        return found->second.result;
    }
    recentFirst_.push_front(key);
    items_.emplace(key, Item{{State::loading, {}}, recentFirst_.begin()});
    ++decodes_;
    queue_.async([key, link = loop_.link(), weak = std::weak_ptr(self_)] {
        QImage image;
        if (Expected<std::string> bytes = readFile(std::get<0>(key)); bytes && bytes->size() <= kMaxFileBytes)
            image = squareThumbnail(*bytes, std::get<3>(key));
        link->post([key, weak, image = std::move(image)]() mutable {
            if (const auto self = weak.lock()) (*self)->finished(key, std::move(image));
        });
    });
    // Forget the thumbnails asked for least recently, but never one still being decoded.
    while (items_.size() > kCapacity) {
        auto oldest = std::find_if(recentFirst_.rbegin(), recentFirst_.rend(),
                                   [&](const Key& candidate) { return items_.at(candidate).result.state != State::loading; });
        if (oldest == recentFirst_.rend()) break;
        items_.erase(*oldest);
        recentFirst_.erase(std::next(oldest).base());
    }
    return {State::loading, {}};
}

void NotchThumbnailLoader::touch(Item& item, const Key& key) {
    recentFirst_.erase(item.recent);
    recentFirst_.push_front(key);
    item.recent = recentFirst_.begin();
}

void NotchThumbnailLoader::finished(const Key& key, QImage image) {
    auto found = items_.find(key);
    if (found == items_.end()) return;
    found->second.result = image.isNull() ? Result{State::missing, {}} : Result{State::ready, std::move(image)};
    if (onReady_) onReady_();
}

}  // namespace corvanta
