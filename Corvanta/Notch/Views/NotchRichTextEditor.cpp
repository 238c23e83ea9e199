#include "Notch/Views/NotchRichTextEditor.h"

#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>
#include <memory>

#include "Foundation/Base64.h"
#include "Foundation/Json.h"
#include "Kit/Views/TextWrapping.h"
#include "Notch/NoteHtmlBounds.h"

namespace corvanta {

namespace {

// The clipboard format of Qt's own rich text (UTF-8 markup).
constexpr const char* kQtRichTextMimeType = "application/x-qrichtext";

QByteArray encodedImages(const std::map<QString, std::string>& pngs) {
    OrderedJson object = OrderedJson::object();
    for (const auto& [name, png] : pngs) object[name.toStdString()] = base64Encode(png);
    return QByteArray::fromStdString(dumpCompact(object));
}

// The carried pictures by name; entries that do not read are left out (their names show nothing).
std::map<QString, std::string> decodedImages(const QByteArray& bytes) {
    std::map<QString, std::string> pngs;
    const Expected<Json> parsed = parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!parsed || !parsed->is_object()) return pngs;
    for (const auto& [name, value] : parsed->items()) {
        const std::optional<std::string> encoded = asString(value);
        if (!encoded) continue;
        if (std::optional<std::string> png = base64Decode(*encoded)) pngs.emplace(QString::fromStdString(name), std::move(*png));
    }
    return pngs;
}

}  // namespace

NotchRichTextEditor::NotchRichTextEditor(QWidget* parent) : QTextEdit(parent) {
    document_ = new NoteTextDocument(this);
    QFont font;
    font.setPointSizeF(kFontPointSize);
    font.setWeight(QFont::Normal);
    document_->setDefaultFont(font);
    document_->setDocumentMargin(kInset);
    setDocument(document_);
    wrapLongRunsAnywhere(*this);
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
    if (!isUpdatingFromBinding_ && !(text == this->text())) {
        isUpdatingFromBinding_ = true;
        {
            const QSignalBlocker quiet(this);
            document_->setNoteDocument(text);
            document_->setUndoRedoEnabled(editable_);
        }
        ++loads_;
        shown_ = text;
        unread_ = false;
        isUpdatingFromBinding_ = false;
    }
    if (isFocused && editable_ && isVisible() && !hasFocus() && window()->focusWidget() != this) {
        setFocus(Qt::OtherFocusReason);
    }
}

const NoteDocument& NotchRichTextEditor::text() {
    if (unread_) {
        shown_ = document_->noteDocument();
        unread_ = false;
    }
    return shown_;
}

void NotchRichTextEditor::setEditable(bool editable) {
    if (editable == editable_) return;
    editable_ = editable;
    setReadOnly(!editable);
    // Read-only text stays selectable.
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                     : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Keyboard selection would draw a caret in read-only text too: no caret where nothing can be typed.
    setCursorWidth(editable ? 1 : 0);
    document_->setUndoRedoEnabled(editable);
}

void NotchRichTextEditor::userEdited() {
    if (isUpdatingFromBinding_ || !editable_) return;
    unread_ = true;
    if (onTextChange) onTextChange();
}

QMimeData* NotchRichTextEditor::createMimeDataFromSelection() const {
    std::unique_ptr<QMimeData> plain(QTextEdit::createMimeDataFromSelection());
    const std::map<QString, std::string> pngs = document_->embeddedPngsIn(textCursor().selection());
    if (pngs.empty()) return plain.release();
    // A plain QMimeData: the editor's own kind lists only its text formats.
    auto* carried = new QMimeData;
    carried->setText(plain->text());
    carried->setHtml(plain->html());
    carried->setData(kImagesMimeType, encodedImages(pngs));
    return carried;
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
    if (insertImageFiles(source)) return;
    if (source->hasHtml() && acceptRichText() && source->hasFormat(kImagesMimeType)) {
        textCursor().insertFragment(document_->adoptedFragment(source->html(), decodedImages(source->data(kImagesMimeType))));
        ensureCursorVisible();
        return;
    }
    // Other markup is read as QTextEdit reads it (Markdown when it is the first format offered, then
    // Qt's rich text form, then HTML), bounded like a stored note's.
    const QStringList formats = source->formats();
    if (acceptRichText() && !formats.isEmpty() && formats.first() == u"text/markdown") {
        const QString markdown = QString::fromUtf8(source->data(QStringLiteral("text/markdown")));
        textCursor().insertFragment(QTextDocumentFragment::fromHtml(boundedNoteHtmlFromMarkdown(markdown), document_));
        ensureCursorVisible();
        return;
    }
    if (acceptRichText() && (source->hasFormat(kQtRichTextMimeType) || source->hasHtml())) {
        const QString html = source->hasFormat(kQtRichTextMimeType)
                                 ? QStringLiteral("<meta name=\"qrichtext\" content=\"1\" />") + QString::fromUtf8(source->data(kQtRichTextMimeType))
                                 : source->html();
        textCursor().insertFragment(QTextDocumentFragment::fromHtml(boundedNoteHtml(html), document_));
        ensureCursorVisible();
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

bool NotchRichTextEditor::insertImageFiles(const QMimeData* source) {
    if (!readImageFiles || !source->hasUrls()) return false;
    const QList<QUrl> urls = source->urls();
    if (urls.isEmpty() || !std::all_of(urls.begin(), urls.end(), isNoteImageFile)) return false;
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls) paths.emplace_back(url.toLocalFile().toStdString());
    // A cursor keeps its place through the edits made while the files are read.
    auto spot = std::make_shared<QTextCursor>(textCursor());
    readImageFiles(std::move(paths), [editor = QPointer<NotchRichTextEditor>(this), spot,
                                      loads = loads_](std::vector<QImage> images) {
        if (!editor || editor->loads_ != loads || !editor->editable_) return;
        spot->beginEditBlock();
        for (const QImage& image : images) {
            const QString name = editor->document_->addImage(image);
            if (!name.isEmpty()) spot->insertImage(name);
        }
        spot->endEditBlock();
    });
    return true;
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
