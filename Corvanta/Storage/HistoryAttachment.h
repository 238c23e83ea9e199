#pragma once

#include <optional>
#include <string>

namespace corvanta {

// A file or image attached to a message that continues a recorded conversation.
struct HistoryAttachment {
    std::optional<std::string> imageData;  // encoded image bytes, when the attachment is an image
    std::optional<std::string> fileName;
    std::optional<std::string> fileText;  // text read from the attached file

    friend bool operator==(const HistoryAttachment&, const HistoryAttachment&) = default;
};

// The attachment's label: its file name when that is not empty; else "Image attached" ("已附图片")
// when it carries image data (even empty data); else "Attachment" ("附件").
std::string historyAttachmentDisplayName(const HistoryAttachment& attachment, bool isEnglish);

}  // namespace corvanta
