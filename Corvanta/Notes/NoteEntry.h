#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Dates.h"
#include "Foundation/Json.h"

namespace corvanta {

// One quick note, or one note imported read-only from the notes application. A value: a change
// builds a new entry with the same id and replaces the old one in its list.
//
// Stored in notes.json and apple-notes.json as one object per entry:
//   "id"                 the UUID, canonical upper-case form (required)
//   "createdAt"          seconds since 1 January 2001 UTC (required)
//   "content"            the text (required)
//   "rtfdData"           Base64 of the rich-text bytes; omitted when absent
//   "lastAppleNotesHash" contentHash() of the text when both sides last held it; omitted when absent
//   "appleNoteID"        identifier of the linked note in the notes application; omitted when absent
struct NoteEntry {
    std::string id;  // canonical upper-case UUID
    TimePoint createdAt{};
    std::string content;  // always normalizedNoteText() form
    std::optional<std::string> rtfdData;  // never empty
    std::optional<std::string> lastAppleNotesHash;
    std::optional<std::string> appleNoteID;

    friend bool operator==(const NoteEntry&, const NoteEntry&) = default;
};

OrderedJson toJSON(const NoteEntry& entry);
// nullopt when a required key is missing, a value has the wrong type, the id is no UUID or the
// rich-text bytes are not Base64. Unknown keys are ignored; a null optional value reads as absent.
std::optional<NoteEntry> noteEntryFromJSON(const Json& value);

// The form every note text is stored, compared and sent in: trimmed of white space and line
// breaks, markup turned into its visible text (plainTextFromHTML), no-break spaces as spaces,
// attachment characters (U+FFFC) removed, trimmed again.
std::string normalizedNoteText(std::string_view text);

// The visible text of a note body delivered as HTML. Only a text whose trimmed form starts with
// "<" and ends with ">" is read as markup; any other text (a line of code, "a < b") comes back
// unchanged, as does markup the HTML reader cannot read. Deterministic, since the result is hashed.
std::string plainTextFromHTML(std::string_view text);

// SHA-256 of the normalised text as 64 lower-case hexadecimal digits; the empty string when the
// normalised text is empty.
std::string contentHash(std::string_view text);

}  // namespace corvanta
