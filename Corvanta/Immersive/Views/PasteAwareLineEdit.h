#pragma once

#include <QLineEdit>

#include <functional>
#include <string>

class QMimeData;

namespace corvanta {

// The mini chat's input field: the paste shortcut and the menu's Paste hand an image on the
// clipboard (image data, or a local image file's URL) to `onPasteImage` as JPEG (quality 90,
// encoded on a worker) instead of inserting text; anything else pastes as text. A middle-click
// stays a text paste of the primary selection. Return submits through returnPressed().
class PasteAwareLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PasteAwareLineEdit(QWidget* parent = nullptr);

    std::function<void(std::string jpeg)> onPasteImage;

    // Takes the clipboard's image when it holds one (true: the text paste is skipped).
    bool pasteImageFrom(const QMimeData* data);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace corvanta
