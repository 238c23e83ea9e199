#include "Providers/GeminiClient.h"

#include "Foundation/Base64.h"
#include "Providers/PollinationsError.h"
#include "Providers/ReplyReaders.h"

namespace corvanta::providers {

std::string geminiModelURL(const GatewaySettings& settings, std::string_view model, std::string_view suffix) {
    return settings.endpoints.geminiBaseURL + "/models/" + http::percentEncode(model) + std::string(suffix);
}

ProviderCall buildGeminiTextCall(const GatewaySettings& settings, std::string_view model, const ChatPrompt& prompt,
                                 const std::optional<std::string>& imageData, bool jsonMode) {
    if (!settings.geminiApiKey || settings.geminiApiKey->empty()) {
        throw PollinationsError::apiError(401, "Gemini API key not configured");
    }
    Json parts = Json::array({Json{{"text", prompt.prompt}}});
    if (imageData) {
        parts.push_back(Json{{"inline_data", {{"mime_type", imageMimeType(*imageData)}, {"data", base64Encode(*imageData)}}}});
    }
    Json generationConfig{{"temperature", jsonNumber(prompt.temperature)}};
    if (prompt.maxTokens >= 1) generationConfig["maxOutputTokens"] = prompt.maxTokens;
    if (jsonMode) generationConfig["responseMimeType"] = "application/json";

    Json body{
        {"contents", Json::array({Json{{"role", "user"}, {"parts", std::move(parts)}}})},
        {"generationConfig", std::move(generationConfig)},
    };
    if (!prompt.systemPrompt.empty()) {
        body["systemInstruction"] = Json{{"parts", Json::array({Json{{"text", prompt.systemPrompt}}})}};
    }

    ProviderCall call = jsonPost(geminiModelURL(settings, model, ":generateContent"), body);
    call.headers.add("x-goog-api-key", *settings.geminiApiKey);
    call.race = settings.timeouts.textRequest;
    return call;
}

std::string readGeminiTextReply(const http::Response& response) {
    requireStatus200(response);
    const Json reply = parseReplyJSON(response.body);
    std::optional<std::string> text = reply.is_object() ? extractGeminiText(reply) : std::nullopt;
    if (!text) throw PollinationsError::parseError("Invalid Gemini response format");
    return std::move(*text);
}

}  // namespace corvanta::providers
