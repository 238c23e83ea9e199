#pragma once

#include "Foundation/Http.h"
#include "Foundation/Json.h"
#include "Providers/GatewaySettings.h"
#include "Providers/ProviderRequest.h"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// Image generation by the user's OpenRouter or OpenAI account and by GLM's CogView model: one
// request each, no retry; every failure is a PollinationsError thrown to the caller.
namespace corvanta::providers {

enum class ImageProvider { openRouter, openAI };

// The messages of one provider's image clients.
struct ImageProviderTexts {
    std::string_view keyMessage;
    std::string_view modelMessage;
    std::string_view formatMessage;
    std::string_view payloadMessage;
};
ImageProviderTexts imageProviderTexts(ImageProvider provider, bool edit);

// The key and model of the provider, checked before anything is sent: apiError 401 without a
// key, configurationMissing without a model (neither trimmed).
struct ImageProviderAccount {
    std::string key;
    std::string model;
};
ImageProviderAccount requireImageAccount(const GatewaySettings& settings, ImageProvider provider, bool edit);

// The headers of a provider image request: Authorization, and "X-Title" for OpenRouter.
void addImageProviderHeaders(http::Headers& headers, ImageProvider provider, const std::string& key);

// Reads an OpenRouter or OpenAI image reply: the first "data" object's "b64_json", else
// "base64", decoded; else its "url" downloaded.
std::string readProviderImageReply(const GatewaySettings& settings, ImageProvider provider, bool edit,
                                   const http::Response& response, std::stop_token stop);

ProviderCall buildProviderImageGenerationCall(const GatewaySettings& settings, ImageProvider provider,
                                              std::string_view prompt, int width, int height,
                                              std::string_view quality);

std::string generateProviderImage(const GatewaySettings& settings, ImageProvider provider, std::string_view prompt,
                                  int width, int height, std::string_view quality, std::stop_token stop);

// ---- GLM ----

struct GLMImageSize {
    int width = 0;
    int height = 0;
    bool adjusted = false;

    bool operator==(const GLMImageSize&) const = default;
};

// The nearer multiple of `step` within [minimum, maximum] (ties go up).
int snapToMultiple(int value, int step, int minimum, int maximum);
// Sides within 512...2880 in steps of 16 and at most 2,097,152 pixels.
GLMImageSize glmAdjustedSize(int width, int height);
// The reply's image item: the first object of "data", "data" itself when it is an object, or
// {"url": text} for a first element that is a text.
std::optional<Json> glmImageItem(const Json& reply);

// Logs the adjusted size when the size had to change.
ProviderCall buildGLMImageCall(const GatewaySettings& settings, std::string_view prompt, int width, int height,
                               std::string_view quality);
std::string generateGLMImage(const GatewaySettings& settings, std::string_view prompt, int width, int height,
                             std::string_view quality, std::stop_token stop);

}  // namespace corvanta::providers
