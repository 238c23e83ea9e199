#include "Notch/Views/NotchRichTextEditor.h"

#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>

namespace corvanta {

NotchRichTextEditor::NotchRichTextEditor(QWidget* parent) : QTextEdit(parent) {
    document_ = new NoteTextDocument(this);
    QFont font;
    font.setPointSizeF(kFontPointSize);
    font.setWeight(QFont::Normal);
    document_->setDefaultFont(font);
    document_->setDocumentMargin(kInset);
    setDocument(document_);
    document_->installImageDrawing();
    setFont(font);
    setAcceptRichText(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The panel behind shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette look = palette();
    look.setColor(QPalette::Base, Qt::transparent);
    setPalette(look);
    connect(this, &QTextEdit::textChanged, this, [this] { userEdited(); });
}

void NotchRichTextEditor::setTextColor(const QColor& color) {
    // The colour of the view, not of the characters: the stored markup carries none, so a note
    // reads well in every look.
    if (palette().color(QPalette::Text) == color) return;
    QPalette look = palette();
    look.setColor(QPalette::Text, color);
    look.setColor(QPalette::Base, Qt::transparent);
    setPalette(look);
}

void NotchRichTextEditor::apply(const NoteDocument& text, bool isFocused, bool isEditable) {
    setEditable(isEditable);
    if (!isUpdatingFromBinding_ && !(text == shown_)) {
        isUpdatingFromBinding_ = true;
        {
            const QSignalBlocker quiet(this);
            document_->setNoteDocument(text);
            document_->setUndoRedoEnabled(editable_);
        }
        shown_ = text;
        isUpdatingFromBinding_ = false;
    }
    if (isFocused && editable_ && isVisible() && !hasFocus() && window()->focusWidget() != this) {
        setFocus(Qt::OtherFocusReason);
    }
}

void NotchRichTextEditor::setEditable(bool editable) {
    if (editable == editable_) return;
    editable_ = editable;
    setReadOnly(!editable);
    // Read-only text stays selectable.
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                     : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    document_->setUndoRedoEnabled(editable);
}

void NotchRichTextEditor::userEdited() {
    if (isUpdatingFromBinding_ || !editable_) return;
    shown_ = document_->noteDocument();
    if (writeText) writeText(shown_);
    if (onTextChange) onTextChange();
}

bool NotchRichTextEditor::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

void NotchRichTextEditor::insertFromMimeData(const QMimeData* source) {
    if (!editable_) return;
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        const QString name = document_->addImage(image);
        if (!name.isEmpty()) textCursor().insertImage(name);
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

void NotchRichTextEditor::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    // Only an editable editor begins editing.
    if (editable_ && writeFocused) writeFocused(true);
}

void NotchRichTextEditor::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    if (writeFocused) writeFocused(false);
}

QVariant NotchRichTextEditor::loadResource(int, const QUrl&) { return {}; }

}  // namespace corvanta
