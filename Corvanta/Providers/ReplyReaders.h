#pragma once

#include "Foundation/Json.h"

#include <optional>
#include <string>
#include <string_view>

// Readers that pull the answer text out of the providers' reply shapes, and the test that
// recognises a model saying it cannot see an attached image. None of them fails: an unreadable
// shape reads as nothing and each client turns that into its own parse error.
namespace corvanta {

// The "content" member of an OpenAI-style message (nullptr when absent): a text as it is, or the
// texts of an array's object parts ("text", else "content", else "value") joined without a
// separator. Nothing when no text is found.
std::optional<std::string> extractMessageContent(const Json* content);

// Like extractMessageContent, but a part's "value" member does not count.
std::optional<std::string> extractGLMContent(const Json* content);

// The text of a whole Gemini reply: the joined part texts of the first candidate that has any
// (else its content "text", else its "output"), else the reply's own "text".
std::optional<std::string> extractGeminiText(const Json& reply);

// True when the reply says, in English or Chinese, that the model cannot see or analyse images.
bool indicatesNoImageUnderstanding(std::string_view reply);

}  // namespace corvanta
