#include "Providers/ChatPayload.h"

#include "Foundation/Base64.h"
#include "Foundation/ImageSniffer.h"

#include <algorithm>

namespace corvanta {

std::string imageMimeType(std::string_view imageBytes) {
    const std::optional<ImageType> type = sniffImageType(imageBytes);
    return type ? std::string(type->mimeType) : std::string("image/jpeg");
}

}  // namespace corvanta

namespace corvanta::providers {

std::string imageDataURL(std::string_view imageBytes) {
    return "data:" + imageMimeType(imageBytes) + ";base64," + base64Encode(imageBytes);
}

Json systemMessage(std::string_view content) { return Json{{"role", "system"}, {"content", content}}; }

Json userMessage(Json content) { return Json{{"role", "user"}, {"content", std::move(content)}}; }

Json textPart(std::string_view text) { return Json{{"type", "text"}, {"text", text}}; }

Json imagePart(std::string_view imageBytes, bool withDetail) {
    Json imageURL{{"url", imageDataURL(imageBytes)}};
    if (withDetail) imageURL["detail"] = "auto";
    return Json{{"type", "image_url"}, {"image_url", std::move(imageURL)}};
}

const Json* firstChoiceMessage(const Json& reply) {
    const Json* choices = getArray(reply, "choices");
    if (!choices || choices->empty()) return nullptr;
    const bool allObjects = std::all_of(choices->begin(), choices->end(), [](const Json& c) { return c.is_object(); });
    if (!allObjects) return nullptr;
    return getObject(choices->front(), "message");
}

}  // namespace corvanta::providers
