#include "Notes/AppleNotesBridge.h"

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"

#include <charconv>
#include <stdexcept>
#include <utility>

namespace corvanta {

namespace {

std::string quoted(std::string_view name) { return "\"" + appleScriptEscaped(name) + "\""; }

// Every script begins by bringing the notes application up and choosing the account.
constexpr std::string_view kOpening = R"(tell application "Notes"
	activate
	delay 0.2
	set targetAccount to missing value
	repeat with candidateAccount in accounts
		if (name of candidateAccount as text) contains preferredAccountName then
			set targetAccount to contents of candidateAccount
			exit repeat
		end if
	end repeat
	if targetAccount is missing value then set targetAccount to first account
)";

// The folder read and the push create the folder when it is missing.
constexpr std::string_view kTargetFolder = R"(	if exists folder targetFolderName of targetAccount then
		set targetFolder to folder targetFolderName of targetAccount
	else
		set targetFolder to make new folder at targetAccount with properties {name:targetFolderName}
	end if
)";

// Both reads walk every note of the account and list {id, body, modification date} of those
// for which the test sets includeNote.
std::string noteListing(std::string_view preparation, std::string_view includeTest) {
    return std::string(preparation) + "\tset results to {}\n\trepeat with accountNote in every note of targetAccount\n" +
           std::string(includeTest) + R"(		if includeNote then
			set end of results to {id of accountNote as text, body of accountNote as text, modification date of accountNote}
		end if
	end repeat
	return results
end tell
)";
}

constexpr std::string_view kInTargetFolder = R"(		set includeNote to false
		try
			set includeNote to ((id of container of accountNote) is targetFolderID)
		end try
)";

constexpr std::string_view kOutsideExcludedFolder = R"(		set includeNote to true
		if excludedFolderName is not "" then
			try
				if (name of container of accountNote as text) is excludedFolderName then set includeNote to false
			end try
		end if
)";

constexpr std::string_view kPushBody = R"(	set targetFolderID to id of targetFolder
	set results to {}
	repeat with noteItem in noteItems
		set localID to (item 1 of noteItem) as text
		set linkedID to (item 2 of noteItem) as text
		set noteBody to (item 3 of noteItem) as text
		set targetNote to missing value
		if linkedID is not "" then
			try
				set targetNote to note id linkedID
				get id of targetNote
			on error
				set targetNote to missing value
			end try
			if targetNote is not missing value then
				try
					if (id of container of targetNote) is not targetFolderID then move targetNote to targetFolder
				end try
			end if
		end if
		if targetNote is missing value then
			repeat with folderNote in every note of targetFolder
				if (body of folderNote as text) is noteBody then
					set targetNote to contents of folderNote
					exit repeat
				end if
			end repeat
		end if
		if targetNote is missing value then
			set targetNote to make new note at targetFolder with properties {body:noteBody}
		else
			set body of targetNote to noteBody
		end if
		set end of results to {localID, id of targetNote as text}
	end repeat
	return results
end tell
)";

constexpr std::string_view kDeleteBody = R"(	if not (exists folder targetFolderName of targetAccount) then return 0
	set targetFolder to folder targetFolderName of targetAccount
	set doomedNotes to {}
	repeat with folderNote in every note of targetFolder
		set noteID to id of folderNote as text
		set noteBody to body of folderNote as text
		if deleteIDs contains {noteID} or deleteTexts contains {noteBody} then
			set end of doomedNotes to contents of folderNote
		end if
	end repeat
	repeat with doomedNote in doomedNotes
		delete doomedNote
	end repeat
	return count of doomedNotes
end tell
)";

std::string header(std::string_view folderVariable, std::string_view folderName) {
    return "set " + std::string(folderVariable) + " to " + quoted(folderName) + "\n" +
           "set preferredAccountName to " + quoted(kPreferredNotesAccount) + "\n";
}

template <class T>
bool failed(const ScriptOutcome<T>& outcome) {
    return std::holds_alternative<AppleScriptFailure>(outcome);
}

}  // namespace

// ---- Script text ----------------------------------------------------------------------------

std::string appleScriptEscaped(std::string_view name) {
    return text::replacingAll(text::replacingAll(std::string(name), "\\", "\\\\"), "\"", "\\\"");
}

std::string appleScriptLiteral(std::string_view value) {
    std::string unified(value);
    unified = text::replacingAll(std::move(unified), "\r\n", "\n");
    unified = text::replacingAll(std::move(unified), "\r", "\n");
    unified = text::replacingAll(std::move(unified), "\u2028", "\n");
    unified = text::replacingAll(std::move(unified), "\u2029", "\n");
    unified = text::replacingAll(std::move(unified), "\u0085", "\n");
    for (char& c : unified) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) c = ' ';
    }
    std::string literal;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = unified.find('\n', start);
        const std::string_view line = std::string_view(unified).substr(start, end == std::string::npos ? end : end - start);
        if (start > 0) literal += " & return & ";
        literal += quoted(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return literal;
}

std::string appleScriptPayloadList(const std::vector<AppleNoteSyncPayload>& payloads) {
    std::string list = "{";
    for (std::size_t index = 0; index < payloads.size(); ++index) {
        const AppleNoteSyncPayload& payload = payloads[index];
        if (index > 0) list += ", ";
        list += "{" + appleScriptLiteral(parseUuid(payload.localID).value_or(payload.localID)) + ", " +
                appleScriptLiteral(payload.appleNoteID) + ", " + appleScriptLiteral(payload.body) + "}";
    }
    return list + "}";
}

std::string appleScriptStringList(const std::vector<std::string>& strings) {
    std::string list = "{";
    for (std::size_t index = 0; index < strings.size(); ++index) {
        if (index > 0) list += ", ";
        list += appleScriptLiteral(strings[index]);
    }
    return list + "}";
}

std::string folderReadScript(std::string_view folderName) {
    return header("targetFolderName", folderName) + std::string(kOpening) + std::string(kTargetFolder) +
           noteListing("\tset targetFolderID to id of targetFolder\n", kInTargetFolder);
}

std::string folderExclusionReadScript(std::string_view excludedFolderName) {
    return header("excludedFolderName", excludedFolderName) + std::string(kOpening) +
           noteListing("", kOutsideExcludedFolder);
}

std::string pushScript(const std::vector<AppleNoteSyncPayload>& payloads, std::string_view folderName) {
    return header("targetFolderName", folderName) + "set noteItems to " + appleScriptPayloadList(payloads) + "\n" +
           std::string(kOpening) + std::string(kTargetFolder) + std::string(kPushBody);
}

std::string deleteScript(const std::vector<std::string>& ids, const std::vector<std::string>& texts,
                         std::string_view folderName) {
    return header("targetFolderName", folderName) + "set deleteIDs to " + appleScriptStringList(ids) + "\n" +
           "set deleteTexts to " + appleScriptStringList(texts) + "\n" + std::string(kOpening) +
           std::string(kDeleteBody);
}

// ---- Results --------------------------------------------------------------------------------

std::vector<AppleNoteSnapshot> parseAppleNoteSnapshots(const ScriptValue& value) {
    std::vector<AppleNoteSnapshot> snapshots;
    for (const ScriptValue& item : value.items) {
        const std::vector<ScriptValue>& fields = item.items;
        if (fields.size() >= 2 && fields[0].stringValue() && fields[1].stringValue()) {
            snapshots.push_back({*fields[0].stringValue(), *fields[1].stringValue(),
                                 fields.size() >= 3 ? fields[2].dateOf() : std::nullopt});
        } else if (const std::string* text = item.stringValue()) {
            snapshots.push_back({std::string(), *text, std::nullopt});
        }
    }
    return snapshots;
}

std::vector<AppleNoteSyncResult> parseSyncResults(const ScriptValue& value) {
    std::vector<AppleNoteSyncResult> results;
    for (const ScriptValue& item : value.items) {
        const std::vector<ScriptValue>& fields = item.items;
        if (fields.size() < 2 || !fields[0].stringValue()) continue;
        const std::optional<std::string> localID = parseUuid(*fields[0].stringValue());
        if (!localID) continue;
        const std::string* appleID = fields[1].stringValue();
        results.push_back({*localID, appleID ? *appleID : std::string()});
    }
    return results;
}

// ---- Operations -----------------------------------------------------------------------------

AppleNotesBridge::AppleNotesBridge(std::shared_ptr<NotesScripting> host) : host_(std::move(host)) {
    if (!host_) throw std::invalid_argument("AppleNotesBridge needs a script host");
}

ScriptOutcome<ScriptValue> AppleNotesBridge::runAppleScript(const std::string& source) {
    // One script at a time in the whole process, whichever bridge or thread asks.
    static std::mutex running;
    std::lock_guard lock(running);
    return host_->run(source);
}

ScriptOutcome<std::vector<AppleNoteSnapshot>> AppleNotesBridge::fetchAppleNotesInFolder(std::string_view folderName) {
    ScriptOutcome<ScriptValue> outcome = runAppleScript(folderReadScript(folderName));
    if (failed(outcome)) return std::get<AppleScriptFailure>(std::move(outcome));
    return parseAppleNoteSnapshots(std::get<ScriptValue>(outcome));
}

ScriptOutcome<std::vector<AppleNoteSnapshot>> AppleNotesBridge::fetchAppleNotesExcludingFolder(
    std::optional<std::string_view> folderName) {
    ScriptOutcome<ScriptValue> outcome = runAppleScript(folderExclusionReadScript(folderName.value_or("")));
    if (failed(outcome)) return std::get<AppleScriptFailure>(std::move(outcome));
    return parseAppleNoteSnapshots(std::get<ScriptValue>(outcome));
}

ScriptOutcome<std::vector<AppleNoteSyncResult>> AppleNotesBridge::pushNotesToAppleNotes(
    const std::vector<AppleNoteSyncPayload>& payloads, std::string_view folderName) {
    if (payloads.empty()) return std::vector<AppleNoteSyncResult>();
    ScriptOutcome<ScriptValue> outcome = runAppleScript(pushScript(payloads, folderName));
    if (failed(outcome)) return std::get<AppleScriptFailure>(std::move(outcome));
    return parseSyncResults(std::get<ScriptValue>(outcome));
}

ScriptOutcome<int> AppleNotesBridge::deleteAppleNotes(const std::vector<std::string>& ids,
                                                      const std::vector<std::string>& texts,
                                                      std::string_view folderName) {
    if (ids.empty() && texts.empty()) return 0;
    ScriptOutcome<ScriptValue> outcome = runAppleScript(deleteScript(ids, texts, folderName));
    if (failed(outcome)) return std::get<AppleScriptFailure>(std::move(outcome));
    // The count arrives as its text; nothing (or anything else) counts as none deleted.
    int count = 0;
    if (const std::string* text = std::get<ScriptValue>(outcome).stringValue()) {
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), count);
        if (error != std::errc() || end != text->data() + text->size() || count < 0) count = 0;
    }
    return count;
}

}  // namespace corvanta
