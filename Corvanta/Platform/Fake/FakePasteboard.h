#pragma once

#include "Platform/Pasteboard.h"

namespace corvanta {

// An in-memory pasteboard for tests. Every change (by the program or by a simulated other
// application) moves the change count by one. Strings are kept under "text/plain;charset=utf-8",
// images as PNG under "image/png". Main loop only.
class FakePasteboard : public Pasteboard {
public:
    static constexpr const char* textType = "text/plain;charset=utf-8";
    static constexpr const char* imageType = "image/png";

    std::int64_t changeCount() override { return changeCount_; }
    PasteboardItems saveItems() override;
    void restoreItems(const PasteboardItems& items) override;
    std::optional<std::string> readString() override;
    std::optional<QImage> readImage() override;
    void clearContents() override;
    void writeString(std::string_view text) override;
    void writeImage(const QImage& image) override;

    // Another application takes the pasteboard and puts `items` on it.
    void simulateOwnerChange(PasteboardItems items);
    // Another application copies a plain string.
    void simulateCopy(std::string_view text);

    const PasteboardItems& items() const { return items_; }
    int saveCount() const { return saves_; }
    int restoreCount() const { return restores_; }

private:
    std::optional<std::string> firstOfType(std::string_view type) const;

    PasteboardItems items_;
    std::int64_t changeCount_ = 0;
    int saves_ = 0;
    int restores_ = 0;
};

}  // namespace corvanta
