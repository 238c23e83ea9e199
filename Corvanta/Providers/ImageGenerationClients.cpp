#include "Providers/ImageGenerationClients.h"

#include "Providers/ModelReplyJSON.h"

#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Providers/ImagePayload.h"
#include "Providers/ImageRequestDetection.h"
#include "Providers/PollinationsError.h"

#include <algorithm>
#include <cmath>

namespace corvanta::providers {

namespace {

constexpr int kGLMMinSide = 512;
constexpr int kGLMMaxSide = 2880;
constexpr int kGLMStep = 16;
constexpr long long kGLMMaxArea = 2'097'152;

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

const std::optional<std::string>& keySetting(const GatewaySettings& s, ImageProvider provider) {
    return provider == ImageProvider::openRouter ? s.openRouterApiKey : s.openAIApiKey;
}

const std::optional<std::string>& modelSetting(const GatewaySettings& s, ImageProvider provider) {
    return provider == ImageProvider::openRouter ? s.openRouterModel : s.openAIImageModel;
}

// The first element of "data" when it is a non-empty array of objects.
const Json* firstDataObject(const Json& reply) {
    const Json* data = getArray(reply, "data");
    if (!data || data->empty()) return nullptr;
    for (const Json& element : *data) {
        if (!element.is_object()) return nullptr;
    }
    return &data->front();
}

}  // namespace

ImageProviderTexts imageProviderTexts(ImageProvider provider, bool edit) {
    if (provider == ImageProvider::openRouter) {
        return {"OpenRouter API key not configured", "OpenRouter model is required",
                edit ? "Invalid OpenRouter image edit response format" : "Invalid OpenRouter image response format",
                edit ? "No OpenRouter image edit payload found" : "No OpenRouter image payload found"};
    }
    return {"OpenAI API key not configured", "OpenAI image model is required",
            edit ? "Invalid OpenAI image edit response format" : "Invalid OpenAI image response format",
            edit ? "No OpenAI image edit payload found" : "No OpenAI image payload found"};
}

ImageProviderAccount requireImageAccount(const GatewaySettings& settings, ImageProvider provider, bool edit) {
    const ImageProviderTexts texts = imageProviderTexts(provider, edit);
    const std::optional<std::string>& key = keySetting(settings, provider);
    if (!key || key->empty()) throw PollinationsError::apiError(401, std::string(texts.keyMessage));
    const std::optional<std::string>& model = modelSetting(settings, provider);
    if (!model || model->empty()) throw PollinationsError::configurationMissing(std::string(texts.modelMessage));
    return {*key, *model};
}

void addImageProviderHeaders(http::Headers& headers, ImageProvider provider, const std::string& key) {
    headers.add("Authorization", "Bearer " + key);
    if (provider == ImageProvider::openRouter) headers.add("X-Title", "Corvanta");
}

std::string readProviderImageReply(const GatewaySettings& settings, ImageProvider provider, bool edit,
                                   const http::Response& response, std::stop_token stop) {
    const ImageProviderTexts texts = imageProviderTexts(provider, edit);
    requireStatus200(response);
    const Json reply = parseReplyJSON(response.body);
    if (!reply.is_object()) throw PollinationsError::parseError(std::string(texts.formatMessage));
    if (const Json* item = firstDataObject(reply)) {
        std::optional<std::string> inlineText = trimmedNonEmptyString(findMember(*item, "b64_json"));
        if (!inlineText) inlineText = trimmedNonEmptyString(findMember(*item, "base64"));
        if (inlineText) {
            if (auto bytes = decodeInlineImage(*inlineText)) return std::move(*bytes);
        }
        if (std::optional<std::string> address = trimmedNonEmptyString(findMember(*item, "url"))) {
            return downloadImageData(settings, *address, std::move(stop));
        }
    }
    throw PollinationsError::parseError(std::string(texts.payloadMessage));
}

ProviderCall buildProviderImageGenerationCall(const GatewaySettings& settings, ImageProvider provider,
                                              std::string_view prompt, int width, int height,
                                              std::string_view quality) {
    const ImageProviderAccount account = requireImageAccount(settings, provider, false);
    Json body{{"model", account.model},
              {"prompt", prompt},
              {"size", sizeText(width, height)},
              {"response_format", "b64_json"}};
    if (std::optional<std::string> mapped = mapImageQuality(quality)) body["quality"] = *mapped;
    const std::string& url = provider == ImageProvider::openRouter ? settings.endpoints.openRouterImageGenerationsURL
                                                                   : settings.endpoints.openAIImageGenerationsURL;
    ProviderCall call = jsonPost(url, body);
    addImageProviderHeaders(call.headers, provider, account.key);
    call.race = settings.timeouts.imageRequest;
    return call;
}

std::string generateProviderImage(const GatewaySettings& settings, ImageProvider provider, std::string_view prompt,
                                  int width, int height, std::string_view quality, std::stop_token stop) {
    throwIfCancelled(stop);
    const ProviderCall call = buildProviderImageGenerationCall(settings, provider, prompt, width, height, quality);
    const http::Response response = send(call, settings, stop);
    return readProviderImageReply(settings, provider, false, response, std::move(stop));
}

// ---- GLM ----

int snapToMultiple(int value, int step, int minimum, int maximum) {
    const int lower = value / step * step;
    const int upper = lower + step;
    if (lower < minimum) return minimum;
    if (upper > maximum) return maximum;
    return (value - lower) < (upper - value) ? lower : upper;
}

GLMImageSize glmAdjustedSize(int requestedWidth, int requestedHeight) {
    const auto snap = [](int side) {
        return snapToMultiple(std::clamp(side, kGLMMinSide, kGLMMaxSide), kGLMStep, kGLMMinSide, kGLMMaxSide);
    };
    int width = snap(requestedWidth);
    int height = snap(requestedHeight);
    bool adjusted = width != requestedWidth || height != requestedHeight;
    const auto area = [&] { return static_cast<long long>(width) * height; };
    if (area() > kGLMMaxArea) {
        const double factor = std::sqrt(static_cast<double>(kGLMMaxArea) / static_cast<double>(area()));
        const auto scale = [&](int side) {
            const int scaled = static_cast<int>(static_cast<double>(side) * factor) / kGLMStep * kGLMStep;
            return std::clamp(scaled, kGLMMinSide, kGLMMaxSide);
        };
        width = scale(width);
        height = scale(height);
        adjusted = true;
    }
    while (area() > kGLMMaxArea) {
        if (width >= height && width - kGLMStep >= kGLMMinSide) {
            width -= kGLMStep;
        } else if (height - kGLMStep >= kGLMMinSide) {
            height -= kGLMStep;
        } else {
            break;
        }
    }
    return {width, height, adjusted};
}

std::optional<Json> glmImageItem(const Json& reply) {
    const Json* data = findMember(reply, "data");
    if (!data) return std::nullopt;
    if (const Json* first = firstDataObject(reply)) return *first;
    if (data->is_object()) return *data;
    if (data->is_array() && !data->empty()) {
        const Json& first = data->front();
        if (first.is_object()) return first;
        if (first.is_string()) return Json{{"url", first}};
    }
    return std::nullopt;
}

ProviderCall buildGLMImageCall(const GatewaySettings& settings, std::string_view prompt, int width, int height,
                               std::string_view quality) {
    if (!settings.glmApiKey || settings.glmApiKey->empty()) {
        throw PollinationsError::apiError(401, "GLM API key not configured");
    }
    const GLMImageSize size = glmAdjustedSize(width, height);
    if (size.adjusted) {
        log("GLM", "Adjusted size to " + sizeText(size.width, size.height) + " for GLM constraints");
    }
    Json body{{"model", settings.glmImageModel}, {"prompt", prompt}, {"size", sizeText(size.width, size.height)}};
    if (std::string trimmedQuality = text::trimmed(quality); !trimmedQuality.empty()) body["quality"] = trimmedQuality;
    ProviderCall call = jsonPost(settings.endpoints.glmBaseURL + settings.endpoints.glmImageGenerationsPath, body);
    call.headers.add("Authorization", "Bearer " + *settings.glmApiKey);
    return call;
}

std::string generateGLMImage(const GatewaySettings& settings, std::string_view prompt, int width, int height,
                             std::string_view quality, std::stop_token stop) {
    throwIfCancelled(stop);
    const ProviderCall call = buildGLMImageCall(settings, prompt, width, height, quality);
    const http::Response response = send(call, settings, stop);
    requireStatus200(response);
    const Json reply = parseReplyJSON(response.body);
    if (!reply.is_object()) throw PollinationsError::parseError("Invalid GLM image response format");
    const std::optional<Json> item = glmImageItem(reply);
    if (!item) throw PollinationsError::parseError("No GLM image payload found");
    return glmImageData(settings, *item, std::move(stop));
}

}  // namespace corvanta::providers
