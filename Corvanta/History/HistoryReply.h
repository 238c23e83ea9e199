#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Storage/HistoryAttachment.h"
#include "Storage/HistoryEntry.h"

// The texts a reply to a recorded conversation is made of: what the new entry records, the
// transcript sent to the model and the request behind an image. Pure functions.
namespace corvanta {

inline constexpr std::size_t kReplyMaxContextEntries = 12;
inline constexpr std::size_t kReplyMaxContextCharacters = 4000;
inline constexpr std::size_t kReplyMaxFileCharacters = 4000;

// What one reply is made of.
struct HistoryReplyPayload {
    std::string displayText;  // the new entry's input
    std::string contextText;  // the message as it enters the transcript
    std::optional<std::string> imageData;
    std::optional<std::string> inputImagePath;
    std::optional<std::string> inputFileName;
    std::string requestText;  // the user's own request: the prompt of an image

    friend bool operator==(const HistoryReplyPayload&, const HistoryReplyPayload&) = default;
};

// Stores the attached image under the new entry's id; the stored path or nullopt.
using SaveReplyImage = std::function<std::optional<std::string>(std::string_view imageData, std::string_view entryID)>;

// The outputs recorded while no real answer exists; they never enter a transcript.
bool isPlaceholderOutput(std::string_view text);

// Line breaks and tabs to spaces, then runs of spaces to one.
std::string collapsedText(std::string_view text);

// The trimmed text when not empty; else "Please analyze the attachment." for an image attachment,
// "Please review the attachment." for a file attachment (Chinese forms when not English); else
// empty.
std::string makeRequestText(std::string_view text, const std::optional<HistoryAttachment>& attachment, bool isEnglish);

// The payload of a reply of `text` with `attachment` (image attachments are stored through
// `saveImage` under `entryID`).
HistoryReplyPayload makeReplyPayload(std::string_view text, const std::optional<HistoryAttachment>& attachment,
                                     std::string_view entryID, bool isEnglish, const SaveReplyImage& saveImage);

// A past entry's user line: its collapsed input with "[Image attached]" and "[File: name]" tags;
// empty when nothing is left.
std::string userContextLine(const HistoryEntry& entry, std::string_view label, bool isEnglish);

// The transcript: the user and assistant lines of the last 12 `entries` (oldest first), taken
// while they fit the character budget (4000 less the current message, the header and 16), the
// walk ending at the first line that does not fit; then the current message and the instruction
// to answer it.
std::string buildConversationContext(const std::vector<HistoryEntry>& entries, std::string_view currentMessage,
                                     bool isEnglish);

// The file text of an attachment cut to `maxCharacters` characters with "\n[File truncated]"
// ("\n[文件已截断]") appended when it is longer; the text unchanged otherwise.
std::string truncatedFileText(std::string_view text, std::size_t maxCharacters, bool isEnglish);

}  // namespace corvanta
