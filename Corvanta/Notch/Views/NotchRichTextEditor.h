#pragma once

#include <QTextEdit>

#include <filesystem>
#include <functional>
#include <vector>

#include "Notch/NoteRichText.h"

namespace corvanta {

// The notes tab's editor: styled text with embedded pictures on a transparent ground. Its
// document is bound to a value outside it: apply() pushes the bound values in, and each edit the
// user makes is reported through `onTextChange`; the edited document is read only when asked for
// (text()), as writing out a long note with pictures costs far more than the keystroke. A value
// pushed in is never reported back as an edit, and a value equal to the one the editor last showed
// or was read as leaves it alone (selection and undo history survive). Editing focus is mirrored
// through `writeFocused`. Pasted or dropped pictures join the document as embedded images, scaled
// to fit kMaxNoteImageSide; markup naming any other image (a file, a resource, an address) shows
// nothing. A copy carries the PNG forms of the pictures it shows, so pasting it into another note
// embeds them there (bounded the same way) instead of naming pictures that note does not have.
class NotchRichTextEditor final : public QTextEdit {
public:
    static constexpr double kFontPointSize = 12;
    static constexpr int kInset = 12;
    // The clipboard format of the pictures a copy carries: a JSON object {name: Base64 of the PNG}.
    static constexpr const char* kImagesMimeType = "application/x-corvanta-note-images";

    explicit NotchRichTextEditor(QWidget* parent = nullptr);

    // The bindings: the focus flag and the edit report.
    std::function<void(bool)> writeFocused;
    std::function<void()> onTextChange;
    // Reads picture files off the GUI thread: handed the local picture files dropped or pasted into
    // the editor, it calls back on the GUI thread with their pictures (a null one for a file that
    // did not read). Unset: such files are inserted as their addresses, like any other.
    using ImagesRead = std::function<void(std::vector<QImage>)>;
    std::function<void(std::vector<std::filesystem::path>, ImagesRead)> readImageFiles;

    // Pushes the bound values in: the editable flag (read-only also turns undo and the caret off),
    // the document (replaced only when it differs from what the editor last showed or wrote) and
    // the focus request (taken only while editable and shown; false never gives the focus away).
    void apply(const NoteDocument& text, bool isFocused, bool isEditable);

    // The document as the user left it: read from the editor after an edit, else the value last
    // pushed in.
    const NoteDocument& text();

    bool isEditable() const { return editable_; }
    NoteTextDocument* noteDocument() const { return document_; }
    // The text colour (the island's primary text colour).
    void setTextColor(const QColor& color);

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void setEditable(bool editable);
    void userEdited();
    // Picture files read for a drop or paste join the document where it happened, unless another
    // document has been loaded meanwhile.
    bool insertImageFiles(const QMimeData* source);

    NoteTextDocument* document_ = nullptr;
    NoteDocument shown_;
    bool unread_ = false;  // the user edited since shown_ was last set
    bool isUpdatingFromBinding_ = false;
    int loads_ = 0;  // counts the documents loaded through apply()
    bool editable_ = true;
};

}  // namespace corvanta
