#include "Account/AvatarImage.h"

#include "Foundation/ImageKit.h"

namespace corvanta {

AvatarImageCache& AvatarImageCache::shared() {
    static AvatarImageCache cache;
    return cache;
}

QImage AvatarImageCache::image(const std::optional<std::string>& bytes) {
    if (!bytes || bytes->empty()) return {};
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->first == *bytes) {
            entries_.splice(entries_.begin(), entries_, entry);
            return entries_.front().second;
        }
    }
    ++decodes_;
    auto decoded = decodeThumbnail(*bytes, ImageBound::maxSide(kAvatarPixels));
    QImage image = decoded ? *decoded : QImage();
    entries_.emplace_front(*bytes, image);
    if (entries_.size() > kCapacity) entries_.pop_back();
    return image;
}

}  // namespace corvanta
