// Markdown pasted into a note: any text becomes note markup within the bounds, which a note's
// document reads.
#include "FuzzSupport.h"
#include "Notch/NoteHtmlBounds.h"
#include "Notch/NoteRichText.h"

using namespace corvanta;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The document measures its text.
    fuzz::startGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    NoteDocument note;
    note.html = boundedNoteHtmlFromMarkdown(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (!note.isRich()) return 0;
    NoteTextDocument document(nullptr, NoteTextDocument::Purpose::readOnly);
    document.setNoteDocument(note);
    (void)document.toPlainText();
    return 0;
}
