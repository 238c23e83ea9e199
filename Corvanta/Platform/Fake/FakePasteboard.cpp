#include "Platform/Fake/FakePasteboard.h"

#include "Foundation/ImageKit.h"

namespace corvanta {

PasteboardItems FakePasteboard::saveItems() {
    ++saves_;
    return items_;
}

void FakePasteboard::restoreItems(const PasteboardItems& items) {
    ++restores_;
    items_ = items;
    ++changeCount_;
}

std::optional<std::string> FakePasteboard::readString() {
    return firstOfType(textType);
}

std::optional<QImage> FakePasteboard::readImage() {
    const auto png = firstOfType(imageType);
    if (!png) return std::nullopt;
    auto image = decodeImage(*png);
    if (!image) return std::nullopt;
    return std::move(image).value();
}

void FakePasteboard::clearContents() {
    items_.clear();
    ++changeCount_;
}

void FakePasteboard::writeString(std::string_view text) {
    items_.push_back({{{textType, std::string(text)}}});
    ++changeCount_;
}

void FakePasteboard::writeImage(const QImage& image) {
    auto png = encodePng(image);
    items_.push_back({{{imageType, png ? std::move(png).value() : std::string()}}});
    ++changeCount_;
}

void FakePasteboard::simulateOwnerChange(PasteboardItems items) {
    items_ = std::move(items);
    ++changeCount_;
}

void FakePasteboard::simulateCopy(std::string_view text) {
    simulateOwnerChange({{{{textType, std::string(text)}}}});
}

std::optional<std::string> FakePasteboard::firstOfType(std::string_view type) const {
    for (const auto& item : items_) {
        for (const auto& representation : item.representations) {
            if (representation.type == type) return representation.data;
        }
    }
    return std::nullopt;
}

}  // namespace corvanta
