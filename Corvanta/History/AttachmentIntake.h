#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/FilePicker.h"
#include "Storage/HistoryAttachment.h"

// Turns a file the user picked into an attachment of a reply: an image (reduced for the model) or
// the text read from a PDF, RTF, HTML or plain-text file. Blocking: run it on a worker thread.
// Nothing here fetches or runs anything a document refers to.
namespace corvanta {

// Image files larger than this are refused without being read.
inline constexpr std::uintmax_t kAttachmentImageMaxFileBytes = 50ull * 1024 * 1024;
// At most this many bytes of a text, RTF or HTML file are read.
inline constexpr std::size_t kAttachmentTextMaxBytes = 1024 * 1024;

// Why a file's text could not be read: code 1 for a PDF that does not open, code 2 for text in no
// supported encoding (both described as "Unsupported file."), 0 for anything else (a read or
// document error, described by its own message).
class AttachmentReadError : public std::runtime_error {
public:
    AttachmentReadError(int code, const std::string& description) : std::runtime_error(description), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// The file types the picker offers: images, PDF, plain text, RTF (and rich-text bundles), HTML,
// JSON and comma-separated text, then all of them together.
std::vector<FilePickerFilter> attachmentPickerFilters(bool isEnglish);

// Whether the file's name says it is an image (by its extension only).
bool isImageFileName(const std::filesystem::path& file);

// The text of a non-image file: PDF text (stopping once more than `maxCharacters` characters are
// read), RTF, a rich-text bundle folder's TXT.rtf, HTML, or any other file as plain text (a
// bounded prefix, decoded by decodeTextBytes()). Throws AttachmentReadError.
std::string readAttachmentText(const std::filesystem::path& file, std::size_t maxCharacters, bool isEnglish);

// The attachment made of the file, or the message to show instead. Images above
// kAttachmentImageMaxFileBytes are refused unread; decodable images are reduced to at most
// 1,000,000 bytes and 1280 pixels (JPEG 0.72), others kept as read. Text is trimmed; a blank one
// is "File is empty.", a longer one than `maxCharacters` is cut with a note.
struct AttachmentIntakeResult {
    std::optional<HistoryAttachment> attachment;
    std::optional<std::string> error;
};
AttachmentIntakeResult importAttachment(const std::filesystem::path& file, std::size_t maxCharacters, bool isEnglish);

}  // namespace corvanta
