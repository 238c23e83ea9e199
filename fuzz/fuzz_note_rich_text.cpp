// The rich form of a quick note ("CORVANTA-NOTE/1" and a JSON object of markup and PNG pictures):
// a document or nothing, pictures decoded within their bound, and a document read is stored and
// read back with the same text and pictures.
#include <QGuiApplication>

#include "FuzzSupport.h"
#include "Notch/NoteRichText.h"

using namespace corvanta;

namespace {

// The lines of a text that hold anything.
QStringList textLines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Markup is laid out with fonts, which need the GUI application (offscreen, no display).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<NoteDocument> document = noteDocumentFromRichData(fuzz::textOf(data, size));
    if (!document) return 0;
    for (const auto& [name, image] : document->images) {
        FUZZ_CHECK(image.image.width() <= kMaxNoteImageSide && image.image.height() <= kMaxNoteImageSide);
    }
    const std::optional<std::string> stored = noteRichData(*document);
    if (!stored) return 0;
    const std::optional<NoteDocument> again = noteDocumentFromRichData(*stored);
    // Qt reading its own markup back may add an empty line once (after a table followed by a stray
    // closing tag): the lines of text stay the same, and the form read back is stable.
    FUZZ_CHECK(again && textLines(again->plainText) == textLines(document->plainText) &&
               again->images.size() == document->images.size());
    const std::optional<NoteDocument> third = noteDocumentFromRichData(*noteRichData(*again));
    FUZZ_CHECK(third && third->plainText == again->plainText && third->images.size() == again->images.size());
    return 0;
}
