#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Immersive/ImmersiveModel.h"

// The texts of one mini-chat turn, without effects: the user message built from the draft, the
// transcripts sent to the model or the Vodiro agent, the report path of a Vodiro run, the cut of
// an attached document, and the fixed status texts (English or Simplified Chinese).
namespace corvanta::immersive {

// Messages per transcript and characters kept of an attached document.
inline constexpr std::size_t kMaxContextMessages = 12;
inline constexpr std::size_t kMaxFileCharacters = 4000;
// The report file a Vodiro run leaves in its output folder.
inline constexpr std::string_view kCoworkReportFileName = "cowork_report.html";

struct UserTurn {
    ImmersiveChatMessage message;
    std::string requestText;  // what stands for the user's request now; not stored
};

// The user message and request text for the trimmed draft `text` and `attachment`;
// `screenshotFlag` is set only for a screenshot sent at once. The message gets a fresh id.
UserTurn makeUserTurn(std::string_view text, const std::optional<ImmersiveAttachment>& attachment,
                      bool screenshotFlag, bool isEnglish);

// The last kMaxContextMessages messages as "Label: text" lines, a blank line and the instruction
// (the instruction alone without messages).
std::string buildChatTranscript(const std::vector<ImmersiveChatMessage>& messages, bool isEnglish);
std::string buildCoworkTranscript(const std::vector<ImmersiveChatMessage>& messages, bool isEnglish);

// The report inside a run's output folder; nullopt for a blank folder.
std::optional<std::string> coworkReportPath(std::string_view outputDirectory);

// The text itself when it has at most kMaxFileCharacters characters (grapheme clusters), else its
// first kMaxFileCharacters followed by the truncation note.
std::string truncateAttachmentText(std::string_view text, bool isEnglish);
// The note appended to a cut document.
std::string truncationNote(bool isEnglish);

// The attachment row's label: the file name, else "Image attached" for an image, else "Attachment".
std::string attachmentDisplayName(const ImmersiveAttachment& attachment, bool isEnglish);

// Fixed texts of the panel's status line and replies.
struct Texts {
    static std::string busy(bool isEnglish);
    static std::string aiDisabled(bool isEnglish);
    static std::string generatedImage(bool isEnglish);
    static std::string noResponse(bool isEnglish);
    static std::string fileEmpty(bool isEnglish);
    static std::string unsupportedFile(bool isEnglish);
    static std::string fileTooLarge(bool isEnglish);
    static std::string imageAddedWhileBusy(bool isEnglish);
    static std::string screenPermissionRequired(bool isEnglish);
    static std::string noScreenshot(bool isEnglish);
    static std::string screenshotAddedWhileBusy(bool isEnglish);
    static std::string clipboardImageName(bool isEnglish);
    static std::string screenshotName(bool isEnglish);
};

}  // namespace corvanta::immersive
