// The rich form of a quick note ("CORVANTA-NOTE/1" and a JSON object of markup and PNG pictures):
// a document or nothing, pictures decoded within their bound, and a document read is stored and
// read back with the same text and pictures. The markup, however written, makes a document whose
// tables are nested no deeper than the note's reader allows.
#include <QGuiApplication>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

#include "FuzzSupport.h"
#include "Notch/NoteHtmlBounds.h"
#include "Notch/NoteRichText.h"

using namespace corvanta;

namespace {

// The deepest nesting of tables below `frame`.
int tableDepthBelow(QTextFrame* frame) {
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames()) {
        deepest = std::max(deepest, tableDepthBelow(child) + (qobject_cast<QTextTable*>(child) != nullptr ? 1 : 0));
    }
    return deepest;
}

void checkBounds(const std::string& html) {
    NoteTextDocument document(nullptr, NoteTextDocument::Purpose::readOnly);
    NoteDocument note;
    note.html = QString::fromStdString(html);
    document.setNoteDocument(note);
    FUZZ_CHECK(tableDepthBelow(document.rootFrame()) <= kMaxNoteTableDepth);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Markup is laid out with fonts, which need the GUI application (offscreen, no display).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::textOf(data, size);
    const std::optional<NoteDocument> document = noteDocumentFromRichData(bytes);
    if (!document) return 0;
    // The reader took the markup, so it is a JSON object with a string "html".
    if (Expected<Json> stored = parseJson(bytes.substr(kNoteRichDataMagic.size())); stored && stored->is_object()) {
        if (const std::optional<std::string> html = getString(*stored, "html")) checkBounds(*html);
    }
    for (const auto& [name, image] : document->images) {
        FUZZ_CHECK(image.image.width() <= kMaxNoteImageSide && image.image.height() <= kMaxNoteImageSide);
    }
    const std::optional<std::string> stored = noteRichData(*document);
    if (!stored) return 0;
    const std::optional<NoteDocument> again = noteDocumentFromRichData(*stored);
    FUZZ_CHECK(again && again->plainText == document->plainText && again->images.size() == document->images.size());
    return 0;
}
