#pragma once

#include <QMetaObject>

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Pasteboard.h"

namespace corvanta {

// The desktop clipboard through QClipboard (on X11 the CLIPBOARD selection). One item holds
// every MIME type the owner offers; saving copies each type's bytes, restoring offers them all
// again. The change count moves with every change Qt reports (our own writes included).
//
// Needs a QGuiApplication; main loop only: the X11 clipboard is served from the main loop, so
// another application receives what we put here only while that loop runs.
class QtPasteboard final : public Pasteboard {
public:
    static constexpr const char* kTextType = "text/plain;charset=utf-8";
    static constexpr const char* kImageType = "image/png";

    QtPasteboard();
    ~QtPasteboard() override;
    QtPasteboard(const QtPasteboard&) = delete;
    QtPasteboard& operator=(const QtPasteboard&) = delete;

    std::int64_t changeCount() override;
    PasteboardItems saveItems() override;
    void restoreItems(const PasteboardItems& items) override;
    std::optional<std::string> readString() override;
    std::optional<QImage> readImage() override;
    void clearContents() override;
    void writeString(std::string_view text) override;
    void writeImage(const QImage& image) override;

    // Whether a MIME type only describes the others (X11 selection targets such as TARGETS,
    // Qt's own image alias) and is therefore neither saved nor restored.
    static bool isMetaType(std::string_view type);

private:
    void offer(std::vector<PasteboardRepresentation> representations);

    std::shared_ptr<std::int64_t> changes_;
    QMetaObject::Connection connection_;
    // What we put on the clipboard since it was last cleared, while we still own it.
    std::vector<PasteboardRepresentation> written_;
};

}  // namespace corvanta
