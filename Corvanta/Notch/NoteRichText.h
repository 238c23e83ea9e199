#pragma once

#include <QImage>
#include <QString>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

struct NoteEntry;

// An image embedded in a note: the picture and its PNG form, encoded once when the image joins
// the note (so saving a note does not encode its pictures again).
struct NoteImage {
    QImage image;
    std::shared_ptr<const std::string> png;  // shared: documents are copied at every edit

    friend bool operator==(const NoteImage& a, const NoteImage& b) {
        return a.png == b.png || (a.png && b.png && *a.png == *b.png);
    }
};

// A note's document as a value: the text the user sees and, for a rich document, its markup and
// the images the markup names. A plain document has no markup; its text is the whole document.
struct NoteDocument {
    QString plainText;  // one U+FFFC stands for each image
    QString html;       // empty: a plain document
    std::map<QString, NoteImage> images;

    bool isRich() const { return !html.isEmpty(); }
    // Length 0: nothing at all, not even an empty line.
    bool isEmpty() const { return plainText.isEmpty(); }
    // Whether an image stands somewhere in the text.
    bool hasAttachment() const;
    // No visible text once white space and line breaks are trimmed, and no image.
    bool isBlank() const;

    friend bool operator==(const NoteDocument&, const NoteDocument&) = default;
};

// Whether a dropped or pasted address is a local file whose name says it is a picture (by its
// extension; nothing is read).
bool isNoteImageFile(const QUrl& url);
// The picture in a local file, decoded bounded to kMaxNoteImageSide; a null image when the file is
// missing, larger than kMaxNoteImageFileBytes or no picture. Blocking: call it on a worker.
QImage readNoteImageFile(const std::filesystem::path& path);

// A plain document of a note's text.
NoteDocument plainNoteDocument(std::string_view text);

// Pictures joining a note are scaled to fit this longer side.
inline constexpr int kMaxNoteImageSide = 2048;
// Picture files larger than this are not read.
inline constexpr std::size_t kMaxNoteImageFileBytes = 50 * 1024 * 1024;
// The first bytes of a note's stored rich form.
inline constexpr std::string_view kNoteRichDataMagic = "CORVANTA-NOTE/1\n";

// The stored rich form of a document: the magic prefix, then a JSON object {"html": markup,
// "images": {name: Base64 of the PNG}}. nullopt for an empty document.
std::optional<std::string> noteRichData(const NoteDocument& document);
// The document of a stored rich form; nullopt when the bytes do not start with the magic prefix,
// do not hold that object, or an image does not decode. Images are decoded bounded.
std::optional<NoteDocument> noteDocumentFromRichData(std::string_view bytes);
// What the editor shows for a quick note: its stored rich form when that reads, else its plain
// text.
NoteDocument noteDocumentFor(const NoteEntry& entry);

// A text document that shows only the images embedded in it: a name that is no embedded image
// (a file, a resource, a data or network address) loads nothing. Main thread only.
class NoteTextDocument final : public QTextDocument {
public:
    // A document that is only read (its text, markup and pictures) and never shown is not laid
    // out: laying out is most of what reading long markup costs.
    enum class Purpose { shown, readOnly };
    explicit NoteTextDocument(QObject* parent = nullptr, Purpose purpose = Purpose::shown);

    // Embeds a picture, scaled to fit kMaxNoteImageSide and encoded as PNG, and returns the name
    // to insert it under (QTextCursor::insertImage); empty when the picture is null or does not
    // encode.
    QString addImage(const QImage& image);
    // Replaces the whole content (and resets the undo history).
    void setNoteDocument(const NoteDocument& document);
    // The current content as a value, with the embedded images it still shows (the whole document
    // is written out as markup: read it when it is needed, not at every edit).
    NoteDocument noteDocument() const;
    // What NoteDocument::isBlank() says of noteDocument(), without making it.
    bool isBlank() const;
    // The PNG forms of the embedded pictures a piece of this document shows, by name: what a copy
    // of the piece carries along so that another document can show them too.
    std::map<QString, std::string> embeddedPngsIn(const QTextDocumentFragment& piece) const;
    // Markup made ready to insert here: each picture it names that comes with `pngs` joins this
    // document (decoded bounded and scaled like any picture that joins) under a name of its own,
    // or under the name of an embedded picture with the same bytes. Any other name is kept as it
    // is and so shows nothing.
    QTextDocumentFragment adoptedFragment(const QString& html, const std::map<QString, std::string>& pngs);
    // The embedded picture of that name; null when there is none.
    QImage embeddedImage(const QString& name) const;
    // Puts the image drawing in place on the document's current layout: images are drawn only
    // from the embedded ones (Qt's own drawing would read a file of the image's name). Called at
    // construction of a shown document; call it again after giving the document another layout.
    void installImageDrawing();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    std::map<QString, NoteImage> images_;
    int nextImage_ = 1;
    QObject* imageDrawing_ = nullptr;
};

}  // namespace corvanta
