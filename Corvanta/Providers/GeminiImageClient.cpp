#include "Providers/GeminiImageClient.h"

#include "Foundation/Base64.h"
#include "Providers/ChatPayload.h"
#include "Providers/GeminiClient.h"
#include "Providers/ImagePayload.h"
#include "Providers/PollinationsError.h"

namespace corvanta::providers {

ProviderCall buildGeminiImageCall(const GatewaySettings& settings, std::string_view prompt,
                                  const std::optional<std::string>& sourceImage) {
    if (!settings.geminiApiKey || settings.geminiApiKey->empty()) {
        throw PollinationsError::apiError(401, "Gemini API key not configured");
    }
    if (!settings.geminiImageModel || settings.geminiImageModel->empty()) {
        throw PollinationsError::configurationMissing("Gemini image model is required");
    }
    Json promptObject{{"text", prompt}};
    if (sourceImage) {
        promptObject["image"] = Json{{"mime_type", imageMimeType(*sourceImage)}, {"data", base64Encode(*sourceImage)}};
    }
    ProviderCall call = jsonPost(geminiModelURL(settings, *settings.geminiImageModel, ":generateImage"),
                                 Json{{"prompt", std::move(promptObject)}, {"sampleCount", 1}});
    call.headers.add("x-goog-api-key", *settings.geminiApiKey);
    call.race = settings.timeouts.imageRequest;
    return call;
}

std::string readGeminiImageReply(const GatewaySettings& settings, bool edit, const http::Response& response,
                                 std::stop_token stop) {
    requireStatus200(response);
    const Json reply = parseReplyJSON(response.body);
    if (!reply.is_object()) {
        throw PollinationsError::parseError(edit ? "Invalid Gemini image edit response format"
                                                 : "Invalid Gemini image response format");
    }
    if (std::optional<std::string> bytes = findInlineImageData(reply)) return std::move(*bytes);
    if (std::optional<std::string> address = findImageURLString(reply); address && urlHost(*address)) {
        return downloadImageData(settings, *address, std::move(stop));
    }
    throw PollinationsError::parseError(edit ? "No Gemini image edit payload found" : "No Gemini image payload found");
}

namespace {

std::string exchangeGeminiImage(const GatewaySettings& settings, std::string_view prompt,
                                const std::optional<std::string>& sourceImage, std::stop_token stop) {
    throwIfCancelled(stop);
    const ProviderCall call = buildGeminiImageCall(settings, prompt, sourceImage);
    const http::Response response = send(call, settings, stop);
    return readGeminiImageReply(settings, sourceImage.has_value(), response, std::move(stop));
}

}  // namespace

std::string generateGeminiImage(const GatewaySettings& settings, std::string_view prompt, std::stop_token stop) {
    return exchangeGeminiImage(settings, prompt, std::nullopt, std::move(stop));
}

std::string editGeminiImage(const GatewaySettings& settings, std::string_view prompt, std::string_view imageBytes,
                            std::stop_token stop) {
    return exchangeGeminiImage(settings, prompt, std::string(imageBytes), std::move(stop));
}

}  // namespace corvanta::providers
