#pragma once

#include "Foundation/Http.h"
#include "Providers/ChatPayload.h"
#include "Providers/PollinationsModel.h"
#include "Providers/ProviderRequest.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The chat clients of OpenRouter, OpenAI, NVIDIA and GLM: chat-completions requests with each
// provider's own key, members and reply rules. The build functions fail before anything is sent
// when the key is missing (apiError 401) or, for GLM, when the model cannot take an image.
namespace corvanta::providers {

enum class ChatProvider { openRouter, openAI, nvidia, glm };

ProviderCall buildOpenRouterChatCall(const GatewaySettings& settings, std::string_view model, const ChatPrompt& prompt,
                                     const std::vector<std::string>& images, bool jsonMode);
ProviderCall buildOpenAIChatCall(const GatewaySettings& settings, std::string_view model, const ChatPrompt& prompt,
                                 const std::optional<std::string>& imageData, bool jsonMode);
// `images`, when given (even empty), is sent instead of `imageData`.
ProviderCall buildNvidiaChatCall(const GatewaySettings& settings, PollinationsModel model, const ChatPrompt& prompt,
                                 const std::optional<std::string>& imageData,
                                 const std::optional<std::vector<std::string>>& images, bool forceNoThink);
ProviderCall buildGLMChatCall(const GatewaySettings& settings, PollinationsModel model, const ChatPrompt& prompt,
                              const std::optional<std::string>& imageData, bool jsonMode);

// The reply's message content, untrimmed (an empty text too). NVIDIA takes only a text content;
// GLM reads parts by "text" and "content" only.
std::string readChatReply(ChatProvider provider, const http::Response& response);

// The NVIDIA system message with its think directive: a leading "/think" or "/no_think" is kept
// (or, with forceNoThink, replaced by "/no_think"); otherwise "/think" or "/no_think" by
// `thinkEnabled` (always "/no_think" with forceNoThink) goes on a line of its own before the text.
std::string nvidiaSystemPrompt(std::string_view systemPrompt, bool forceNoThink, bool thinkEnabled);

}  // namespace corvanta::providers
