#include "Providers/PollinationsService.h"

#include "Providers/DefaultServiceClient.h"
#include "Providers/GeminiClient.h"
#include "Providers/OllamaClient.h"
#include "Providers/OpenAIStyleClients.h"
#include "Providers/ProviderRequest.h"
#include "Providers/TempFileHost.h"

namespace corvanta {

namespace {

// One exchange: a stopped token fails before anything else is looked at; then the request is
// built from the settings, sent, and its reply read.
template <class Build, class Read>
auto exchange(const GatewaySettings& settings, const std::stop_token& stop, Build build, Read read) {
    providers::throwIfCancelled(stop);
    const providers::ProviderCall call = build();
    return read(providers::send(call, settings, stop));
}

}  // namespace

PollinationsService::PollinationsService(GatewaySettings base, const std::optional<std::string>& defaultServiceApiKey,
                                         const std::optional<std::string>& glmApiKey,
                                         const std::optional<std::string>& nvidiaApiKey) {
    base.initialise(defaultServiceApiKey, glmApiKey, nvidiaApiKey);
    settings_ = std::make_shared<const GatewaySettings>(std::move(base));
    tempfileCleaner_ = std::make_shared<providers::TempfileCleaner>();
}

// ---- Settings ----

std::shared_ptr<const GatewaySettings> PollinationsService::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void PollinationsService::update(const std::function<void(GatewaySettings&)>& change) {
    std::lock_guard lock(mutex_);
    auto changed = std::make_shared<GatewaySettings>(*settings_);
    change(*changed);
    settings_ = std::move(changed);
}

void PollinationsService::applyVisionModelPreference() {
    update([](GatewaySettings& settings) { settings.applyVisionModelPreference(); });
}

void PollinationsService::setOllamaMode(std::string_view setting) {
    const OllamaMode mode = ollamaModeFromSetting(setting);
    update([mode](GatewaySettings& settings) { settings.ollamaMode = mode; });
}

// ---- Provider clients ----

std::string PollinationsService::requestPollinationsText(std::string_view model, bool includeImage,
                                                         const ChatPrompt& prompt,
                                                         const std::optional<std::string>& imageData, bool jsonMode,
                                                         std::stop_token stop) const {
    const auto s = settings();
    return exchange(
        *s, stop,
        [&] { return providers::buildDefaultServiceChatCall(*s, model, includeImage, prompt, imageData, jsonMode); },
        [&](const http::Response& response) { return providers::readDefaultServiceChatReply(response, model); });
}

std::string PollinationsService::requestOpenRouterText(std::string_view model, const ChatPrompt& prompt,
                                                       const std::vector<std::string>& images, bool jsonMode,
                                                       std::stop_token stop) const {
    const auto s = settings();
    return exchange(
        *s, stop, [&] { return providers::buildOpenRouterChatCall(*s, model, prompt, images, jsonMode); },
        [](const http::Response& response) {
            return providers::readChatReply(providers::ChatProvider::openRouter, response);
        });
}

std::string PollinationsService::requestOpenAIText(std::string_view model, const ChatPrompt& prompt,
                                                   const std::optional<std::string>& imageData, bool jsonMode,
                                                   std::stop_token stop) const {
    const auto s = settings();
    return exchange(
        *s, stop, [&] { return providers::buildOpenAIChatCall(*s, model, prompt, imageData, jsonMode); },
        [](const http::Response& response) {
            return providers::readChatReply(providers::ChatProvider::openAI, response);
        });
}

std::string PollinationsService::requestNvidiaText(PollinationsModel model, const ChatPrompt& prompt,
                                                   const std::optional<std::string>& imageData,
                                                   const std::optional<std::vector<std::string>>& images,
                                                   bool forceNoThink, std::stop_token stop) const {
    const auto s = settings();
    return exchange(
        *s, stop, [&] { return providers::buildNvidiaChatCall(*s, model, prompt, imageData, images, forceNoThink); },
        [](const http::Response& response) {
            return providers::readChatReply(providers::ChatProvider::nvidia, response);
        });
}

std::string PollinationsService::requestGLMText(PollinationsModel model, const ChatPrompt& prompt,
                                                const std::optional<std::string>& imageData, bool jsonMode,
                                                std::stop_token stop) const {
    const auto s = settings();
    return exchange(
        *s, stop, [&] { return providers::buildGLMChatCall(*s, model, prompt, imageData, jsonMode); },
        [](const http::Response& response) {
            return providers::readChatReply(providers::ChatProvider::glm, response);
        });
}

std::string PollinationsService::requestGeminiText(std::string_view model, const ChatPrompt& prompt,
                                                   const std::optional<std::string>& imageData, bool jsonMode,
                                                   std::stop_token stop) const {
    const auto s = settings();
    return exchange(
        *s, stop, [&] { return providers::buildGeminiTextCall(*s, model, prompt, imageData, jsonMode); },
        providers::readGeminiTextReply);
}

std::string PollinationsService::requestOllamaText(const std::string& systemPrompt, const std::string& prompt,
                                                   const std::optional<std::string>& imageData,
                                                   std::stop_token stop) const {
    const auto s = settings();
    return exchange(
        *s, stop,
        [&] {
            return providers::buildOllamaChatCall(providers::resolveOllamaConfig(*s), systemPrompt, prompt, imageData);
        },
        providers::readOllamaChatReply);
}

std::vector<std::string> PollinationsService::fetchOllamaCloudModels(std::stop_token stop) const {
    const auto s = settings();
    return exchange(
        *s, stop, [&] { return providers::buildOllamaModelListCall(*s); }, providers::readOllamaModelList);
}

}  // namespace corvanta
