#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string_view>
#include <tuple>

#include "Foundation/SerialQueue.h"

namespace corvanta {

class MainLoop;

// The picture scaled to fill a square of `side` pixels and cropped to it (centred), decoded at
// no more than it needs (a very long picture is first bounded to four squares' length); a null
// image when the bytes are no picture.
QImage squareThumbnail(std::string_view bytes, int side);

// Square thumbnails of image files for the island's history rows and gallery cards. Files are
// decoded on the loader's own worker, never on the main loop, and kept by file, modification time,
// size and side: an unchanged file is decoded once, a replaced one anew. A file that is missing,
// larger than the cap or no picture has none. Main loop only; a decode that ends after the loader
// is gone is dropped.
class NotchThumbnailLoader {
public:
    static constexpr std::uintmax_t kMaxFileBytes = 40 * 1024 * 1024;
    static constexpr std::size_t kCapacity = 32;  // thumbnails kept, least recently asked for go first

    enum class State { loading, ready, missing };
    struct Result {
        State state = State::missing;
        QImage image;  // set when ready
    };

    explicit NotchThumbnailLoader(MainLoop& loop);
    ~NotchThumbnailLoader();
    NotchThumbnailLoader(const NotchThumbnailLoader&) = delete;
    NotchThumbnailLoader& operator=(const NotchThumbnailLoader&) = delete;

    // Runs on the loop after a decode started by request() ended.
    void setReadyHandler(std::function<void()> handler) { onReady_ = std::move(handler); }

    // The thumbnail of `file` at `side` pixels as far as it is known; starts its decode when the
    // file is there and not decoded yet.
    Result request(const std::filesystem::path& file, int side);
    // Decodes started so far.
    std::size_t decodeCount() const { return decodes_; }

private:
    using Key = std::tuple<std::filesystem::path, std::filesystem::file_time_type, std::uintmax_t, int>;
    struct Item {
        Result result;
        std::list<Key>::iterator recent;
    };
    void finished(const Key& key, QImage image);
    void touch(Item& item, const Key& key);

    MainLoop& loop_;
    std::map<Key, Item> items_;
    std::list<Key> recentFirst_;
    std::function<void()> onReady_;
    std::size_t decodes_ = 0;
    std::shared_ptr<NotchThumbnailLoader*> self_;
    SerialQueue queue_{"NotchThumbnails"};  // last: drained before the rest goes away
};

}  // namespace corvanta
