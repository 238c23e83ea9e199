#pragma once

// How the Vodiro run reads a request: the latest user turn of a conversation, its language, the
// keyword tests for file work, image sorting, image editing and plain image questions, the texts
// of an image answer, and the saving of the caller's attachments into the workspace.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::cowork {

class CoworkTools;

// The text after the last line that begins with "User:" (English) or "用户:" — the interface
// language's prefix tried first on each line — with every occurrence of that prefix removed; the
// text unchanged when there is no such line or the last one is empty.
std::string latestUserTurn(std::string_view text, bool isEnglish);

// true English, false Chinese, nullopt when it cannot be told (one script must outnumber the
// other more than twice).
std::optional<bool> dominantLanguageIsEnglish(std::string_view text);

bool isFileOperationTask(std::string_view text);
bool isImageClassificationTask(std::string_view text);
bool isImageEditTask(std::string_view text);
// A plain question about what an image shows; true for a blank text.
bool isImageDescriptionRequest(std::string_view text);

// The trimmed text, or the default description request of the language when it is blank.
std::string imageDescriptionPrompt(std::string_view text, bool isEnglish);
// A reply that says the model cannot see or analyse the image.
bool replyIgnoresImage(std::string_view reply);
// The trimmed text; "No response." when blank.
std::string trimmedReplyText(std::string_view text);

struct SavedAttachments {
    std::string prompt;
    std::vector<std::filesystem::path> files;
};

// Writes the image ("cowork_image_<UUID>.jpg", bytes unchanged) and the text attachment (the
// sanitised name, else "attachment.txt") into <workspace>/.cowork/attachments, replacing files of
// the same name, and appends one "[… attachment saved at <path>]" line per file to the trimmed
// prompt. Throws the folder's or the write's error.
SavedAttachments saveAttachments(const CoworkTools& tools, std::string_view prompt,
                                 const std::optional<std::string>& imageData,
                                 const std::optional<std::string>& attachmentName,
                                 const std::optional<std::string>& attachmentText,
                                 const std::filesystem::path& workspace);

}  // namespace corvanta::cowork
