#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Notes/AppleNoteRecords.h"
#include "Platform/NotesScripting.h"

namespace corvanta {

// ---- Script text ----------------------------------------------------------------------------

// A name placed between double quotes in a script: backslashes doubled, then double quotes
// escaped.
std::string appleScriptEscaped(std::string_view name);
// A text as a script string expression: line breaks unified to LF, other control characters
// (tabs included) and DEL turned into spaces, each line quoted and escaped, the lines joined with
// " & return & ". An empty text is "".
std::string appleScriptLiteral(std::string_view text);
// {{"<local id>", "<linked id>", <body>}, ...}; "{}" when empty.
std::string appleScriptPayloadList(const std::vector<AppleNoteSyncPayload>& payloads);
// {<literal>, ...}; "{}" when empty.
std::string appleScriptStringList(const std::vector<std::string>& strings);

// The account whose folder the scripts use when it exists (else the application's first account).
inline constexpr std::string_view kPreferredNotesAccount = "iCloud";

// The four scripts: read the folder's notes (creating the folder), read every note outside a
// folder, write payloads into the folder (creating it), delete notes from the folder by
// identifier or text.
std::string folderReadScript(std::string_view folderName);
std::string folderExclusionReadScript(std::string_view excludedFolderName);
std::string pushScript(const std::vector<AppleNoteSyncPayload>& payloads, std::string_view folderName);
std::string deleteScript(const std::vector<std::string>& ids, const std::vector<std::string>& texts,
                         std::string_view folderName);

// ---- Results --------------------------------------------------------------------------------

// Items of {id, body[, modification date]} become snapshots; a bare text item becomes a snapshot
// with an empty id and no date; anything else is skipped. Null or an empty list gives nothing.
std::vector<AppleNoteSnapshot> parseAppleNoteSnapshots(const ScriptValue& value);
// Items of {local id, note id} whose local id is a UUID; anything else is skipped.
std::vector<AppleNoteSyncResult> parseSyncResults(const ScriptValue& value);

// ---- Operations -----------------------------------------------------------------------------

// Runs the notes scripts over a host, one at a time across the whole process: a caller blocks,
// on its own thread, until the scripts started before its own have finished. Every operation may
// be called from any thread.
class AppleNotesBridge {
public:
    explicit AppleNotesBridge(std::shared_ptr<NotesScripting> host);

    // The notes of the folder in the chosen account; the folder is created when missing.
    ScriptOutcome<std::vector<AppleNoteSnapshot>> fetchAppleNotesInFolder(std::string_view folderName);
    // Every note of the chosen account outside the folder (none: every note).
    ScriptOutcome<std::vector<AppleNoteSnapshot>> fetchAppleNotesExcludingFolder(
        std::optional<std::string_view> folderName);
    // Writes the payloads into the folder; an empty list succeeds at once without a script.
    ScriptOutcome<std::vector<AppleNoteSyncResult>> pushNotesToAppleNotes(
        const std::vector<AppleNoteSyncPayload>& payloads, std::string_view folderName);
    // Deletes the folder's notes with one of the identifiers or texts and returns how many; two
    // empty lists succeed with 0 at once without a script.
    ScriptOutcome<int> deleteAppleNotes(const std::vector<std::string>& ids, const std::vector<std::string>& texts,
                                        std::string_view folderName);

    // Runs one script source after the ones already running.
    ScriptOutcome<ScriptValue> runAppleScript(const std::string& source);

private:
    std::shared_ptr<NotesScripting> host_;
};

}  // namespace corvanta
