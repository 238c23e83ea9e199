#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// One piece of data on the pasteboard under one type (a MIME type such as "text/plain;charset=utf-8"
// or "image/png", or a desktop-specific target name).
struct PasteboardRepresentation {
    std::string type;
    std::string data;

    friend bool operator==(const PasteboardRepresentation&, const PasteboardRepresentation&) = default;
};

// One item: the same content in every type its owner offered.
struct PasteboardItem {
    std::vector<PasteboardRepresentation> representations;

    friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;
};

using PasteboardItems = std::vector<PasteboardItem>;

// The general pasteboard (the desktop clipboard). Main loop only: the Linux backend serves the
// clipboard from that thread.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // A number that moves whenever the pasteboard's contents change, by anyone.
    virtual std::int64_t changeCount() = 0;

    // A deep copy of every item with every type (meta types that only describe the others are
    // left out), to be put back later with restoreItems().
    virtual PasteboardItems saveItems() = 0;
    // Replaces the contents with `items`; an empty list leaves the pasteboard empty.
    virtual void restoreItems(const PasteboardItems& items) = 0;

    virtual std::optional<std::string> readString() = 0;
    virtual std::optional<QImage> readImage() = 0;

    virtual void clearContents() = 0;
    // Puts a plain UTF-8 string on the pasteboard, next to whatever is on it.
    virtual void writeString(std::string_view text) = 0;
    virtual void writeImage(const QImage& image) = 0;
};

}  // namespace corvanta
