// notes.json and apple-notes.json: every note of any file reads or is refused, and a note read is
// written and read back unchanged; its text normalises without fault.
#include "FuzzSupport.h"
#include "Notes/NoteEntry.h"

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::checkRecords(
        fuzz::textOf(data, size),
        [](const Json& value) {
            std::optional<NoteEntry> note = noteEntryFromJSON(value);
            if (note) (void)normalizedNoteText(note->content);
            return note;
        },
        [](const NoteEntry& note) { return toJSON(note); });
    return 0;
}
