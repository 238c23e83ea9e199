#pragma once

#include "Foundation/Http.h"
#include "Providers/ChatPayload.h"
#include "Providers/ProviderRequest.h"

#include <optional>
#include <string>
#include <string_view>

// The Gemini text client: one ":generateContent" request with the user's Gemini key in the
// "x-goog-api-key" header (never in the address).
namespace corvanta::providers {

// The address geminiBaseURL + "/models/" + model + suffix, the model percent-encoded as one path
// segment so that no model name can reach another path.
std::string geminiModelURL(const GatewaySettings& settings, std::string_view model, std::string_view suffix);

ProviderCall buildGeminiTextCall(const GatewaySettings& settings, std::string_view model, const ChatPrompt& prompt,
                                 const std::optional<std::string>& imageData, bool jsonMode);

// The reply text by extractGeminiText(); parseError "Invalid Gemini response format" otherwise.
std::string readGeminiTextReply(const http::Response& response);

}  // namespace corvanta::providers
