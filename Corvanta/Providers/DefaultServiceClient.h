#pragma once

#include "Foundation/Http.h"
#include "Providers/ChatPayload.h"
#include "Providers/ProviderRequest.h"

#include <optional>
#include <string>
#include <string_view>

// The chat client of the default generation service: one chat-completions request for one named
// model under the service's base URL (the user's override when the custom settings are on).
namespace corvanta::providers {

// The request: the system message always, the image only when `includeImage` and image data are
// both given, "max_tokens" always, "response_format" only in JSON mode; the bearer key chosen by
// resolvedDefaultServiceApiKey() when it is not empty; raced against timeouts.textRequest.
ProviderCall buildDefaultServiceChatCall(const GatewaySettings& settings, std::string_view model, bool includeImage,
                                         const ChatPrompt& prompt, const std::optional<std::string>& imageData,
                                         bool jsonMode);

// The reply text: a non-blank refusal (trimmed) first, else the message content untrimmed. Fails
// with apiError for a status other than 200, parseError "Invalid response format" for an
// unreadable shape, and emptyResponse when the content is blank.
std::string readDefaultServiceChatReply(const http::Response& response, std::string_view model);

}  // namespace corvanta::providers
