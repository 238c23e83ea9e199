#include "Immersive/Views/PasteAwareLineEdit.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>


#include "Foundation/ImageKit.h"
#include "Immersive/ImmersiveAttachments.h"

namespace corvanta {

PasteAwareLineEdit::PasteAwareLineEdit(QWidget* parent) : QLineEdit(parent) {}

bool PasteAwareLineEdit::pasteImageFrom(const QMimeData* data) {
    if (data == nullptr || !onPasteImage) return false;
    QImage image;
    std::string uriList;
    if (data->hasImage()) {
        image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull()) return false;
    } else if (data->hasFormat(QStringLiteral("text/uri-list"))) {
        uriList = data->data(QStringLiteral("text/uri-list")).toStdString();
        bool localImage = false;
        for (const QUrl& url : data->urls()) {
            localImage = url.isLocalFile() && immersive::hasImageExtension(url.toLocalFile().toStdString());
            break;
        }
        if (!localImage) return false;
    } else {
        return false;
    }
    // Encoding (and reading a copied file) happens on a worker; the answer comes back only while
    // the field still exists.
    QPointer<PasteAwareLineEdit> field(this);
    // The global pool, which the application waits for as it quits, so no read outlives it.
    QThreadPool::globalInstance()->start([field, image = std::move(image), uriList = std::move(uriList)]() mutable {
        std::optional<std::string> jpeg;
        if (!uriList.empty()) {
            if (const auto bytes = immersive::pastedImageFileBytes(uriList)) {
                if (auto decoded = decodeImage(*bytes)) image = std::move(decoded.value());
            }
        }
        if (!image.isNull()) {
            if (auto encoded = encodeJpeg(image, 0.9)) jpeg = std::move(encoded.value());
        }
        if (!jpeg) return;
        QMetaObject::invokeMethod(
            qApp,
            [field, jpeg = std::move(*jpeg)]() mutable {
                if (field && field->onPasteImage) field->onPasteImage(std::move(jpeg));
            },
            Qt::QueuedConnection);
    });
    return true;
}

void PasteAwareLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste) && pasteImageFrom(QGuiApplication::clipboard()->mimeData())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PasteAwareLineEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        if (action->objectName() != QStringLiteral("edit-paste")) continue;
        // The menu's Paste takes an image the same way the shortcut does.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this] {
            if (!pasteImageFrom(QGuiApplication::clipboard()->mimeData())) paste();
        });
    }
    menu->popup(event->globalPos());
}

}  // namespace corvanta
