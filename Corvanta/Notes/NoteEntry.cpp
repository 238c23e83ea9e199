#include "Notes/NoteEntry.h"

#include "Foundation/Base64.h"
#include "Foundation/DocumentText.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"

#include <stdexcept>

namespace corvanta {

namespace {

// An optional string member: absent when missing or null, nullopt-of-nullopt (a decoding error)
// when it holds anything but a string.
std::optional<std::optional<std::string>> optionalString(const Json& object, std::string_view key) {
    const Json* member = findMember(object, key);
    if (member == nullptr || member->is_null()) return std::optional<std::string>();
    if (!member->is_string()) return std::nullopt;
    return std::optional<std::string>(member->get<std::string>());
}

}  // namespace

OrderedJson toJSON(const NoteEntry& entry) {
    OrderedJson object = OrderedJson::object();
    object["id"] = entry.id;
    object["createdAt"] = toReferenceSeconds(entry.createdAt);
    object["content"] = entry.content;
    if (entry.rtfdData && !entry.rtfdData->empty()) object["rtfdData"] = base64Encode(*entry.rtfdData);
    if (entry.lastAppleNotesHash) object["lastAppleNotesHash"] = *entry.lastAppleNotesHash;
    if (entry.appleNoteID) object["appleNoteID"] = *entry.appleNoteID;
    return object;
}

std::optional<NoteEntry> noteEntryFromJSON(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const std::optional<std::string> idText = getString(value, "id");
    const Json* created = findMember(value, "createdAt");
    const std::optional<std::string> content = getString(value, "content");
    if (!idText || created == nullptr || !created->is_number() || !content) return std::nullopt;
    const std::optional<std::string> id = parseUuid(*idText);
    const std::optional<TimePoint> createdAt = asDate(*created);
    if (!id || !createdAt) return std::nullopt;

    const auto rtfd = optionalString(value, "rtfdData");
    const auto hash = optionalString(value, "lastAppleNotesHash");
    const auto appleID = optionalString(value, "appleNoteID");
    if (!rtfd || !hash || !appleID) return std::nullopt;

    NoteEntry entry{*id, *createdAt, *content, std::nullopt, *hash, *appleID};
    if (*rtfd) {
        std::optional<std::string> bytes = base64Decode(**rtfd);
        if (!bytes) return std::nullopt;
        if (!bytes->empty()) entry.rtfdData = std::move(*bytes);
    }
    return entry;
}

std::string plainTextFromHTML(std::string_view text) {
    const std::string trimmed = text::trimmed(text);
    if (trimmed.size() < 2 || trimmed.front() != '<' || trimmed.back() != '>') return std::string(text);
    try {
        return htmlPlainText(text);
    } catch (const std::exception&) {
        return std::string(text);
    }
}

std::string normalizedNoteText(std::string_view text) {
    std::string result = text::trimmed(text);
    if (result.empty()) return result;
    result = plainTextFromHTML(result);
    result = text::replacingAll(std::move(result), "\u00A0", " ");
    result = text::replacingAll(std::move(result), "\uFFFC", "");
    return text::trimmed(result);
}

std::string contentHash(std::string_view text) {
    const std::string normalized = normalizedNoteText(text);
    return normalized.empty() ? std::string() : sha256Hex(normalized);
}

}  // namespace corvanta
