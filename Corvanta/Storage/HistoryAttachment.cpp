#include "Storage/HistoryAttachment.h"

namespace corvanta {

std::string historyAttachmentDisplayName(const HistoryAttachment& attachment, bool isEnglish) {
    if (attachment.fileName && !attachment.fileName->empty()) return *attachment.fileName;
    if (attachment.imageData) return isEnglish ? "Image attached" : "已附图片";
    return isEnglish ? "Attachment" : "附件";
}

}  // namespace corvanta
