#pragma once

#include <QImage>

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <utility>

namespace corvanta {

// Decoded profile avatars shared by the sidebar item and the profile page: each distinct byte
// string is decoded once (through the allocation-limited image reader, scaled down to at most
// kAvatarPixels on its longer side) and kept for the next paint. Main thread only.
class AvatarImageCache {
public:
    static constexpr int kAvatarPixels = 256;
    static constexpr std::size_t kCapacity = 4;

    static AvatarImageCache& shared();

    // The decoded avatar; a null image for no bytes or bytes that are no image.
    QImage image(const std::optional<std::string>& bytes);

    // Decodes performed so far (repeated bytes cost none).
    std::size_t decodes() const { return decodes_; }

private:
    std::list<std::pair<std::string, QImage>> entries_;  // most recently used first
    std::size_t decodes_ = 0;
};

}  // namespace corvanta
