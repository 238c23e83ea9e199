// The rich form of a quick note ("CORVANTA-NOTE/1" and a JSON object of markup and PNG pictures):
// a document or nothing, pictures decoded within their bound, and a document read is stored and
// read back with the same text and pictures.
#include "FuzzSupport.h"
#include "Notch/NoteRichText.h"

using namespace corvanta;

namespace {

// The lines of a text that hold anything.
QStringList textLines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Markup is laid out.
    fuzz::startGuiApplication(argc, argv);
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
    // Qt reading its own markup back may add an empty line once (text that stood right after a
    // table gets a paragraph of its own): the lines of text stay the same.
    FUZZ_CHECK(again && textLines(again->plainText) == textLines(document->plainText) &&
               again->images.size() == document->images.size());
    // Qt writes some text back with an element more than the note had (a span in a cell of a list
    // item's table), so a note past its element budget may be cut a little earlier on the next
    // save, and such an empty line added then: the lines of text still stay the same, and the
    // form read back settles.
    const std::optional<NoteDocument> third = noteDocumentFromRichData(*noteRichData(*again));
    FUZZ_CHECK(third && textLines(third->plainText) == textLines(again->plainText) &&
               third->images.size() == again->images.size());
    if (third->plainText == again->plainText) return 0;
    const std::optional<NoteDocument> fourth = noteDocumentFromRichData(*noteRichData(*third));
    FUZZ_CHECK(fourth && fourth->plainText == third->plainText && fourth->images.size() == third->images.size());
    return 0;
}
