#pragma once

#include <optional>
#include <string>

#include "Foundation/Dates.h"

namespace corvanta {

// One note as read from the notes application.
struct AppleNoteSnapshot {
    std::string id;    // the application's identifier; empty for a result item that was a bare text
    std::string body;  // as the application returns it (HTML in practice)
    std::optional<TimePoint> modifiedAt;

    friend bool operator==(const AppleNoteSnapshot&, const AppleNoteSnapshot&) = default;
};

// One quick note to be written into the application's folder.
struct AppleNoteSyncPayload {
    std::string localID;      // the NoteEntry id, canonical upper-case UUID
    std::string appleNoteID;  // the linked identifier, or empty when the note is not linked
    std::string body;         // the normalised text

    friend bool operator==(const AppleNoteSyncPayload&, const AppleNoteSyncPayload&) = default;
};

// What writing one payload gave: the identifier of the note that now holds its text (empty when
// the script returned none).
struct AppleNoteSyncResult {
    std::string localID;
    std::string appleNoteID;

    friend bool operator==(const AppleNoteSyncResult&, const AppleNoteSyncResult&) = default;
};

}  // namespace corvanta
