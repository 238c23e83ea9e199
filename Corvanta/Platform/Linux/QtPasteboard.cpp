#include "Platform/Linux/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <array>
#include <string_view>

#include "Foundation/ImageKit.h"
#include "Foundation/Text.h"

namespace corvanta {

namespace {

QClipboard* clipboard() {
    return QGuiApplication::instance() != nullptr ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

QtPasteboard::QtPasteboard() : changes_(std::make_shared<std::int64_t>(0)) {
    if (QClipboard* board = clipboard()) {
        connection_ = QObject::connect(board, &QClipboard::changed, board, [changes = changes_](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) ++*changes;
        });
    }
}

QtPasteboard::~QtPasteboard() { QObject::disconnect(connection_); }

bool QtPasteboard::isMetaType(std::string_view type) {
    static constexpr std::array<std::string_view, 8> meta{
        "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INCR", "application/x-qt-image", ""};
    return std::find(meta.begin(), meta.end(), type) != meta.end();
}

std::int64_t QtPasteboard::changeCount() { return *changes_; }

PasteboardItems QtPasteboard::saveItems() {
    QClipboard* board = clipboard();
    const QMimeData* data = board != nullptr ? board->mimeData(QClipboard::Clipboard) : nullptr;
    if (data == nullptr) return {};
    PasteboardItem item;
    for (const QString& format : data->formats()) {
        const std::string type = format.toStdString();
        if (isMetaType(type)) continue;
        const QByteArray bytes = data->data(format);
        item.representations.push_back({type, std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))});
    }
    if (item.representations.empty()) return {};
    return {std::move(item)};
}

void QtPasteboard::offer(std::vector<PasteboardRepresentation> representations) {
    QClipboard* board = clipboard();
    if (board == nullptr) return;
    if (representations.empty()) {
        board->clear(QClipboard::Clipboard);
        written_.clear();
        return;
    }
    auto* data = new QMimeData();
    for (const auto& representation : representations) {
        if (isMetaType(representation.type)) continue;
        data->setData(QString::fromStdString(representation.type),
                      QByteArray(representation.data.data(), static_cast<qsizetype>(representation.data.size())));
    }
    board->setMimeData(data, QClipboard::Clipboard);  // the clipboard takes ownership
    written_ = std::move(representations);
}

void QtPasteboard::restoreItems(const PasteboardItems& items) {
    // The X11 clipboard holds one item: the types of every item are offered together.
    std::vector<PasteboardRepresentation> all;
    for (const auto& item : items) {
        all.insert(all.end(), item.representations.begin(), item.representations.end());
    }
    offer(std::move(all));
}

std::optional<std::string> QtPasteboard::readString() {
    QClipboard* board = clipboard();
    const QMimeData* data = board != nullptr ? board->mimeData(QClipboard::Clipboard) : nullptr;
    if (data == nullptr) return std::nullopt;
    // QMimeData::hasText() looks for "text/plain" only; the UTF-8 type may stand alone.
    if (data->hasFormat(kTextType)) {
        const QByteArray bytes = data->data(kTextType);
        return text::decodeUtf8Lossy(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    if (!data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

std::optional<QImage> QtPasteboard::readImage() {
    QClipboard* board = clipboard();
    const QMimeData* data = board != nullptr ? board->mimeData(QClipboard::Clipboard) : nullptr;
    if (data == nullptr) return std::nullopt;
    if (data->hasImage()) {
        QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) return image;
    }
    // Our own content (and some owners') is only encoded bytes under an image type.
    for (const QString& format : data->formats()) {
        if (!format.startsWith("image/")) continue;
        const QByteArray bytes = data->data(format);
        auto image = decodeImage(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (image) return std::move(image).value();
    }
    return std::nullopt;
}

void QtPasteboard::clearContents() { offer({}); }

void QtPasteboard::writeString(std::string_view text) {
    // Next to what we wrote since the last clear, as long as nobody else took the clipboard since.
    std::vector<PasteboardRepresentation> representations;
    if (QClipboard* board = clipboard(); board != nullptr && board->ownsClipboard()) representations = written_;
    std::erase_if(representations, [](const auto& r) { return r.type == kTextType || r.type == "text/plain"; });
    representations.push_back({kTextType, std::string(text)});
    representations.push_back({"text/plain", std::string(text)});
    offer(std::move(representations));
}

void QtPasteboard::writeImage(const QImage& image) {
    auto png = encodePng(image);
    if (!png) return;
    std::vector<PasteboardRepresentation> representations;
    if (QClipboard* board = clipboard(); board != nullptr && board->ownsClipboard()) representations = written_;
    std::erase_if(representations, [](const auto& r) { return r.type == kImageType; });
    representations.push_back({kImageType, std::move(png).value()});
    offer(std::move(representations));
}

}  // namespace corvanta
