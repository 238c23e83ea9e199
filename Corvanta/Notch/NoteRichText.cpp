#include "Notch/NoteRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextObjectInterface>
#include <QTextFragment>
#include <QUrl>
#include <QVariant>

#include <unicode/uchar.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Foundation/Base64.h"
#include "Foundation/ImageKit.h"
#include "Foundation/Json.h"
#include "Foundation/TextFiles.h"
#include "Notch/NoteHtmlBounds.h"
#include "Notes/NoteEntry.h"

namespace corvanta {

namespace {

constexpr QChar kObjectReplacement(0xFFFC);

// Whether every character is white space (line and paragraph breaks included). A surrogate is
// never white space, so checking UTF-16 units one by one is enough.
bool isWhiteSpaceOnly(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return u_isUWhiteSpace(c.unicode()); });
}

// The names of the images the document shows, in text order.
std::set<QString> imageNamesIn(const QTextDocument& document) {
    std::set<QString> names;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isImageFormat()) names.insert(format.toImageFormat().name());
        }
    }
    return names;
}

// Draws a document's images from its embedded pictures only, fitted to the text width; an image
// of any other name takes a small empty box.
class EmbeddedImageDrawing final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override {
        const QImage image = imageOf(document, format);
        if (image.isNull()) return {16, 16};
        QSizeF size = image.size();
        const QTextImageFormat imageFormat = format.toImageFormat();
        if (imageFormat.width() > 0 && imageFormat.height() > 0) {
            size = QSizeF(imageFormat.width(), imageFormat.height());
        } else if (imageFormat.width() > 0) {
            size = QSizeF(imageFormat.width(), imageFormat.width() * size.height() / size.width());
        } else if (imageFormat.height() > 0) {
            size = QSizeF(imageFormat.height() * size.width() / size.height(), imageFormat.height());
        }
        const double room = document->textWidth() - 2 * document->documentMargin();
        if (room > 16 && size.width() > room) size = QSizeF(room, room * size.height() / size.width());
        return size;
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                    const QTextFormat& format) override {
        const QImage image = imageOf(document, format);
        if (image.isNull()) return;
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect, image);
        painter->restore();
    }

private:
    static QImage imageOf(QTextDocument* document, const QTextFormat& format) {
        const auto* note = dynamic_cast<const NoteTextDocument*>(document);
        if (note == nullptr || !format.isImageFormat()) return {};
        return note->embeddedImage(format.toImageFormat().name());
    }
};

}  // namespace

bool NoteDocument::hasAttachment() const { return plainText.contains(kObjectReplacement); }

bool NoteDocument::isBlank() const { return !hasAttachment() && isWhiteSpaceOnly(plainText); }

bool isNoteImageFile(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    const QByteArray suffix = QFileInfo(url.toLocalFile()).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix);
}

QImage readNoteImageFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) return {};
    if (std::filesystem::file_size(path, error) > kMaxNoteImageFileBytes || error) return {};
    Expected<FilePrefix> bytes = readFilePrefix(path, kMaxNoteImageFileBytes);
    if (!bytes || bytes->truncated) return {};
    Expected<QImage> image = decodeThumbnail(bytes->bytes, ImageBound::maxSide(kMaxNoteImageSide));
    return image ? *image : QImage();
}

NoteDocument plainNoteDocument(std::string_view text) {
    NoteDocument document;
    document.plainText = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return document;
}

std::optional<std::string> noteRichData(const NoteDocument& document) {
    if (document.isEmpty()) return std::nullopt;
    OrderedJson images = OrderedJson::object();
    for (const auto& [name, image] : document.images) images[name.toStdString()] = image.png ? base64Encode(*image.png) : std::string();
    OrderedJson object = OrderedJson::object();
    const QString html = document.isRich() ? document.html : Qt::convertFromPlainText(document.plainText);
    object["html"] = html.toStdString();
    object["images"] = std::move(images);
    return std::string(kNoteRichDataMagic) + dumpCompact(object);
}

std::optional<NoteDocument> noteDocumentFromRichData(std::string_view bytes) {
    if (!bytes.starts_with(kNoteRichDataMagic)) return std::nullopt;
    const Expected<Json> parsed = parseJson(bytes.substr(kNoteRichDataMagic.size()));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const std::optional<std::string> html = getString(*parsed, "html");
    const Json* images = getObject(*parsed, "images");
    if (!html || images == nullptr) return std::nullopt;

    NoteDocument stored;
    stored.html = QString::fromStdString(*html);
    for (const auto& [name, value] : images->items()) {
        const std::optional<std::string> encoded = asString(value);
        if (!encoded) return std::nullopt;
        std::optional<std::string> png = base64Decode(*encoded);
        if (!png) return std::nullopt;
        Expected<QImage> image = decodeThumbnail(*png, ImageBound::maxSide(kMaxNoteImageSide));
        if (!image) return std::nullopt;
        // A picture larger than an embedded one may be is kept only in its reduced form.
        if (imagePixelSize(*png) != image->size()) {
            Expected<std::string> reduced = encodePng(*image);
            if (!reduced) return std::nullopt;
            png = std::move(*reduced);
        }
        stored.images[QString::fromStdString(name)] =
            NoteImage{std::move(*image), std::make_shared<const std::string>(std::move(*png))};
    }
    // Reading the markup gives the document's own form of it and its visible text.
    NoteTextDocument document(nullptr, NoteTextDocument::Purpose::readOnly);
    document.setNoteDocument(stored);
    return document.noteDocument();
}

NoteDocument noteDocumentFor(const NoteEntry& entry) {
    if (entry.rtfdData && !entry.rtfdData->empty()) {
        if (std::optional<NoteDocument> document = noteDocumentFromRichData(*entry.rtfdData)) return *document;
    }
    return plainNoteDocument(entry.content);
}

NoteTextDocument::NoteTextDocument(QObject* parent, Purpose purpose) : QTextDocument(parent) {
    // Nothing outside the document answers for a name: no process-wide provider either.
    setResourceProvider([](const QUrl&) { return QVariant(); });
    imageDrawing_ = new EmbeddedImageDrawing(this);
    // Asking for the layout makes one, which then follows every change.
    if (purpose == Purpose::shown) installImageDrawing();
}

void NoteTextDocument::installImageDrawing() {
    documentLayout()->registerHandler(QTextFormat::ImageObject, imageDrawing_);
}

QImage NoteTextDocument::embeddedImage(const QString& name) const {
    const auto found = images_.find(name);
    return found == images_.end() ? QImage() : found->second.image;
}

QString NoteTextDocument::addImage(const QImage& image) {
    if (image.isNull()) return {};
    const QImage fitted = scaledToFit(image, ImageBound::maxSide(kMaxNoteImageSide));
    Expected<std::string> png = encodePng(fitted);
    if (!png) return {};
    QString name;
    do {
        name = QStringLiteral("note-image-%1.png").arg(nextImage_++);
    } while (images_.contains(name));
    addResource(QTextDocument::ImageResource, QUrl(name), fitted);
    images_[name] = NoteImage{fitted, std::make_shared<const std::string>(std::move(*png))};
    return name;
}

std::map<QString, std::string> NoteTextDocument::embeddedPngsIn(const QTextDocumentFragment& piece) const {
    NoteTextDocument copy(nullptr, Purpose::readOnly);
    QTextCursor(&copy).insertFragment(piece);
    std::map<QString, std::string> pngs;
    for (const QString& name : imageNamesIn(copy)) {
        if (const auto found = images_.find(name); found != images_.end() && found->second.png) {
            pngs.emplace(name, *found->second.png);
        }
    }
    return pngs;
}

QTextDocumentFragment NoteTextDocument::adoptedFragment(const QString& html, const std::map<QString, std::string>& pngs) {
    // Read into a document that loads no outside names, like this one.
    NoteTextDocument piece(nullptr, Purpose::readOnly);
    piece.setHtml(boundedNoteHtml(html));
    // Where each carried picture stands; renamed afterwards so the walk sees an unchanged text.
    struct Spot {
        int position;
        int length;
        QTextImageFormat format;
    };
    std::vector<Spot> spots;
    for (QTextBlock block = piece.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && pngs.contains(format.toImageFormat().name())) {
                spots.push_back({fragment.position(), fragment.length(), format.toImageFormat()});
            }
        }
    }
    std::map<QString, QString> renamed;
    for (Spot& spot : spots) {
        const QString carried = spot.format.name();
        auto name = renamed.find(carried);
        if (name == renamed.end()) {
            const std::string& png = pngs.at(carried);
            QString own;
            for (const auto& [embeddedName, embedded] : images_) {
                if (embedded.png && *embedded.png == png) {
                    own = embeddedName;
                    break;
                }
            }
            if (own.isEmpty()) {
                if (Expected<QImage> image = decodeThumbnail(png, ImageBound::maxSide(kMaxNoteImageSide))) {
                    own = addImage(*image);
                }
            }
            name = renamed.emplace(carried, own).first;
        }
        // A picture that does not decode keeps its name and shows nothing.
        if (name->second.isEmpty()) continue;
        spot.format.setName(name->second);
        QTextCursor cursor(&piece);
        cursor.setPosition(spot.position);
        cursor.setPosition(spot.position + spot.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(spot.format);
    }
    return QTextDocumentFragment(&piece);
}

void NoteTextDocument::setNoteDocument(const NoteDocument& document) {
    clear();  // also forgets the resources of the previous content
    images_ = document.images;
    nextImage_ = 1;
    for (const auto& [name, image] : images_) addResource(QTextDocument::ImageResource, QUrl(name), image.image);
    if (document.isRich()) {
        setHtml(boundedNoteHtml(document.html));
    } else {
        setPlainText(document.plainText);
    }
}

NoteDocument NoteTextDocument::noteDocument() const {
    NoteDocument document;
    document.plainText = toPlainText();
    if (isEmpty()) return document;
    document.html = toHtml();
    for (const QString& name : imageNamesIn(*this)) {
        if (const auto found = images_.find(name); found != images_.end()) document.images.insert(*found);
    }
    return document;
}

bool NoteTextDocument::isBlank() const {
    // Stops at the first block with something to see (an image's character included), so a long
    // note is answered at its start.
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        if (!isWhiteSpaceOnly(block.text())) return false;
    }
    return true;
}

QVariant NoteTextDocument::loadResource(int, const QUrl&) { return {}; }

}  // namespace corvanta

#include "NoteRichText.moc"
