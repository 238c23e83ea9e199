#include "Providers/DefaultServiceClient.h"

#include "Foundation/Text.h"
#include "Providers/PollinationsError.h"
#include "Providers/ReplyReaders.h"

namespace corvanta::providers {

ProviderCall buildDefaultServiceChatCall(const GatewaySettings& settings, std::string_view model, bool includeImage,
                                         const ChatPrompt& prompt, const std::optional<std::string>& imageData,
                                         bool jsonMode) {
    Json user = (imageData && includeImage)
                    ? userMessage(Json::array({textPart(prompt.prompt), imagePart(*imageData, true)}))
                    : userMessage(prompt.prompt);
    Json body{
        {"model", model},
        {"messages", Json::array({systemMessage(prompt.systemPrompt), std::move(user)})},
        {"max_tokens", prompt.maxTokens},
        {"temperature", jsonNumber(prompt.temperature)},
    };
    if (jsonMode) body["response_format"] = Json{{"type", "json_object"}};

    ProviderCall call = jsonPost(settings.effectiveDefaultServiceBaseURL() + settings.endpoints.defaultServiceChatPath, body);
    const std::string key = settings.resolvedDefaultServiceApiKey();
    if (!key.empty()) call.headers.add("Authorization", "Bearer " + key);
    call.race = settings.timeouts.textRequest;
    return call;
}

std::string readDefaultServiceChatReply(const http::Response& response, std::string_view model) {
    requireStatus200(response);
    const Json reply = parseReplyJSON(response.body);
    const Json* message = firstChoiceMessage(reply);
    if (!message) throw PollinationsError::parseError("Invalid response format");
    if (std::optional<std::string> refusal = getString(*message, "refusal")) {
        std::string trimmed = text::trimmed(*refusal);
        if (!trimmed.empty()) return trimmed;
    }
    std::optional<std::string> text = extractMessageContent(findMember(*message, "content"));
    if (!text) throw PollinationsError::parseError("Invalid response format");
    if (text::trimmed(*text).empty()) {
        throw PollinationsError::emptyResponse("Pollinations " + std::string(model) + " returned empty content");
    }
    return std::move(*text);
}

}  // namespace corvanta::providers
