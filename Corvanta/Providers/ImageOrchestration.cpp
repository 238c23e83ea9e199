// The gateway's image entries: which service makes or edits an image, and the default service's
// fallback, upload, polling and clean-up around it.

#include "Providers/PollinationsService.h"

#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Providers/DefaultServiceImage.h"
#include "Providers/GeminiImageClient.h"
#include "Providers/ImageEditClients.h"
#include "Providers/ImageGenerationClients.h"
#include "Providers/TempFileHost.h"

#include <condition_variable>
#include <mutex>

namespace corvanta {

namespace {

using providers::DefaultServiceImageRequest;
using providers::ImageProvider;

constexpr std::string_view kUploadFailedMessage = "Image editing requires a public image URL. Temporary upload failed.";
constexpr std::string_view kUnchangedSourceMessage = "The image service returned the source image unchanged";

// The user's configured image provider, in order of preference.
enum class ConfiguredImageProvider { openRouter, openAI, gemini, none };

ConfiguredImageProvider configuredImageProvider(const GatewaySettings& s) {
    if (s.isOpenRouterImageConfigured()) return ConfiguredImageProvider::openRouter;
    if (s.isOpenAIImageConfigured()) return ConfiguredImageProvider::openAI;
    if (s.isGeminiImageConfigured()) return ConfiguredImageProvider::gemini;
    return ConfiguredImageProvider::none;
}

std::string_view providerName(ConfiguredImageProvider provider) {
    switch (provider) {
        case ConfiguredImageProvider::openRouter: return "OpenRouter";
        case ConfiguredImageProvider::openAI: return "OpenAI";
        case ConfiguredImageProvider::gemini: return "Gemini";
        case ConfiguredImageProvider::none: break;
    }
    return "Pollinations";
}

void logProviderSuccess(ConfiguredImageProvider provider, std::string_view verb) {
    const std::string_view name = providerName(provider);
    log(name, "Image " + std::string(verb) + " with " + std::string(name));
}

// Both non-empty and equal byte for byte; an empty sequence is never the same as anything.
bool isSameImageData(std::string_view a, std::string_view b) { return !a.empty() && !b.empty() && a == b; }

// Waits for `duration` unless the token is stopped first.
void waitUnlessStopped(std::chrono::milliseconds duration, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, duration, [] { return false; });
}

// Asks again after each wait of the schedule while the service keeps answering with the source.
// A stop before a wait ends the edit as cancelled; a stop during a wait makes the next request
// fail as cancelled. Only the unchanged source after the last request is an error of its own.
std::string pollDefaultServiceEdit(const GatewaySettings& settings, const DefaultServiceImageRequest& request,
                                   std::string_view source, const std::stop_token& stop) {
    for (const std::chrono::milliseconds wait : settings.timeouts.editPollWaits) {
        providers::throwIfCancelled(stop);
        waitUnlessStopped(wait, stop);
        std::string reply = providers::requestDefaultServiceImage(settings, request, stop);
        if (!isSameImageData(reply, source)) return reply;
    }
    throw PollinationsError::emptyResponse(std::string(kUnchangedSourceMessage));
}

// The first reply, then polling while it equals the source.
std::string requestDefaultServiceEdit(const GatewaySettings& settings, const DefaultServiceImageRequest& request,
                                      std::string_view source, const std::stop_token& stop) {
    std::string reply = providers::requestDefaultServiceImage(settings, request, stop);
    if (!isSameImageData(reply, source)) return reply;
    log("Pollinations", "Edit returned source image. Polling for final result.");
    return pollDefaultServiceEdit(settings, request, source, stop);
}

}  // namespace

std::string PollinationsService::generateImage(std::string_view prompt, int width, int height,
                                               std::optional<int> seed, bool enhance, std::string_view quality,
                                               std::stop_token stop) const {
    const auto s = settings();
    const ConfiguredImageProvider provider = configuredImageProvider(*s);
    if (provider != ConfiguredImageProvider::none) {
        std::string bytes =
            provider == ConfiguredImageProvider::gemini
                ? providers::generateGeminiImage(*s, prompt, stop)
                : providers::generateProviderImage(*s,
                                                   provider == ConfiguredImageProvider::openRouter
                                                       ? ImageProvider::openRouter
                                                       : ImageProvider::openAI,
                                                   prompt, width, height, quality, stop);
        logProviderSuccess(provider, "generated");
        return bytes;
    }

    DefaultServiceImageRequest request;
    request.prompt = std::string(prompt);
    request.baseURL = s->endpoints.defaultServiceBaseURL;
    request.model = std::string(rawValue(PollinationsModel::zimage));
    request.width = width;
    request.height = height;
    request.seed = seed;
    request.enhance = enhance;
    request.defaultKey = s->defaultPollinationsApiKey;
    try {
        return providers::requestDefaultServiceImage(*s, request, stop);
    } catch (const PollinationsError& error) {
        // A time-out has already cost the caller the whole wait, and a cancelled request is over.
        if (error.kind() == PollinationsError::Kind::requestTimedOut || error.isCancellation()) throw;
        log("Pollinations", "Image generation failed with Pollinations: " + error.description());
    }
    try {
        std::string bytes = providers::generateGLMImage(*s, prompt, width, height, quality, stop);
        log("Pollinations", "Image generated with GLM " + s->glmImageModel);
        return bytes;
    } catch (const PollinationsError& error) {
        log("Pollinations", "GLM image generation failed: " + error.description());
        throw;
    }
}

std::string PollinationsService::editImage(std::string_view prompt, std::string_view imageData, int width,
                                           int height, std::optional<int> seed, bool enhance,
                                           std::string_view quality, std::stop_token stop) const {
    if (imageData.empty()) throw PollinationsError::invalidImageData();
    const auto s = settings();
    const ConfiguredImageProvider provider = configuredImageProvider(*s);
    if (provider != ConfiguredImageProvider::none) {
        std::string bytes =
            provider == ConfiguredImageProvider::gemini
                ? providers::editGeminiImage(*s, prompt, imageData, stop)
                : providers::editProviderImage(*s,
                                               provider == ConfiguredImageProvider::openRouter
                                                   ? ImageProvider::openRouter
                                                   : ImageProvider::openAI,
                                               prompt, imageData, width, height, quality, stop);
        logProviderSuccess(provider, "edited");
        return bytes;
    }

    // The prompt is checked before the upload, so a blank prompt puts nothing on the host.
    if (text::trimmed(prompt).empty()) throw PollinationsError::invalidPrompt();
    const TempfileUpload upload = uploadImageForEdit(imageData, stop);

    DefaultServiceImageRequest request;
    request.prompt = std::string(prompt);
    request.baseURL = s->endpoints.defaultServiceBaseURL;
    request.model = s->pollinationsEditImageModel;
    request.width = width;
    request.height = height;
    request.seed = seed;
    request.enhance = enhance;
    request.imageURL = upload.publicURL;
    request.defaultKey = s->defaultPollinationsApiKey;

    std::string edited;
    try {
        edited = requestDefaultServiceEdit(*s, request, imageData, stop);
    } catch (...) {
        upload.cleanup();
        throw;
    }
    upload.cleanup();
    return edited;
}

TempfileUpload PollinationsService::uploadImageForEdit(std::string_view imageData, std::stop_token stop) const {
    const auto s = settings();
    providers::TempfileStored stored;
    try {
        stored = providers::uploadTempfile(*s, imageData, std::move(stop));
    } catch (const PollinationsError& error) {
        if (error.isCancellation()) throw;
        log("Pollinations", "Tempfile upload failed: " + error.description());
        throw PollinationsError::configurationMissing(std::string(kUploadFailedMessage));
    } catch (const std::exception& error) {
        log("Pollinations", std::string("Tempfile upload failed: ") + error.what());
        throw PollinationsError::configurationMissing(std::string(kUploadFailedMessage));
    }
    // The clean-up deletes from the host the file went to, and never keeps the gateway alive.
    std::weak_ptr<providers::TempfileCleaner> cleaner = tempfileCleaner_;
    return {stored.publicURL, [cleaner, s, id = stored.id] {
                if (const auto alive = cleaner.lock()) alive->schedule(s, id);
            }};
}

}  // namespace corvanta
