#pragma once

#include "Foundation/Json.h"

#include <string>
#include <string_view>

namespace corvanta {

// The MIME type of encoded image bytes by their signature; "image/jpeg" when it cannot be told.
std::string imageMimeType(std::string_view imageBytes);

// The prompt half of a chat request, shared by every client.
struct ChatPrompt {
    std::string systemPrompt;
    std::string prompt;
    int maxTokens = 0;
    float temperature = 0.7f;
};

}  // namespace corvanta

// The chat-completions message and reply shapes that the default service, OpenAI, OpenRouter,
// NVIDIA and GLM share.
namespace corvanta::providers {

// "data:" + MIME type + ";base64," + the bytes in standard Base64 without line breaks.
std::string imageDataURL(std::string_view imageBytes);

Json systemMessage(std::string_view content);
Json userMessage(Json content);
Json textPart(std::string_view text);
// {"type": "image_url", "image_url": {"url": data URL}}, with "detail": "auto" when asked.
Json imagePart(std::string_view imageBytes, bool withDetail);

// The first choice's "message" object of a chat-completions reply: the reply must be an object
// with a non-empty "choices" array of objects whose first element has an object "message".
const Json* firstChoiceMessage(const Json& reply);

}  // namespace corvanta::providers
