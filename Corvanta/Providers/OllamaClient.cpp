#include "Providers/OllamaClient.h"

#include "Foundation/Base64.h"
#include "Foundation/Text.h"
#include "Providers/PollinationsError.h"

#include <algorithm>

namespace corvanta::providers {

namespace {

bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

bool isArrayOf(const Json* array, bool (Json::*test)() const noexcept) {
    return array && std::all_of(array->begin(), array->end(), [test](const Json& e) { return (e.*test)(); });
}

std::vector<std::string> namesOfObjects(const Json& array) {
    std::vector<std::string> names;
    for (const Json& item : array) {
        if (std::optional<std::string> name = getString(item, "name")) names.push_back(std::move(*name));
    }
    return names;
}

std::vector<std::string> listedNames(const Json& reply) {
    const Json* models = getArray(reply, "models");
    if (isArrayOf(models, &Json::is_object)) return namesOfObjects(*models);
    const Json* tags = getArray(reply, "tags");
    if (isArrayOf(tags, &Json::is_object)) return namesOfObjects(*tags);
    if (isArrayOf(models, &Json::is_string)) return models->get<std::vector<std::string>>();
    return {};
}

}  // namespace

OllamaChatConfig resolveOllamaCloudConfig(const GatewaySettings& settings) {
    if (isEmpty(settings.ollamaCloudModel)) {
        throw PollinationsError::configurationMissing("Ollama cloud model is required");
    }
    if (isEmpty(settings.ollamaCloudApiKey)) {
        throw PollinationsError::configurationMissing("Ollama cloud API key is required");
    }
    return {settings.endpoints.ollamaCloudChatURL, *settings.ollamaCloudModel, settings.ollamaCloudApiKey};
}

OllamaChatConfig resolveOllamaLocalConfig(const GatewaySettings& settings) {
    if (isEmpty(settings.ollamaLocalModel)) {
        throw PollinationsError::configurationMissing("Ollama local model is required");
    }
    return {settings.ollamaLocalEndpoint.value_or(settings.endpoints.ollamaLocalChatURL), *settings.ollamaLocalModel,
            settings.ollamaLocalApiKey};
}

OllamaChatConfig resolveOllamaConfig(const GatewaySettings& settings) {
    return settings.ollamaMode == OllamaMode::local ? resolveOllamaLocalConfig(settings)
                                                    : resolveOllamaCloudConfig(settings);
}

ProviderCall buildOllamaChatCall(const OllamaChatConfig& config, const std::string& systemPrompt,
                                 const std::string& prompt, const std::optional<std::string>& imageData) {
    Json messages = Json::array();
    if (!systemPrompt.empty()) messages.push_back(Json{{"role", "system"}, {"content", systemPrompt}});
    Json user{{"role", "user"}, {"content", prompt}};
    if (imageData) user["images"] = Json::array({base64Encode(*imageData)});
    messages.push_back(std::move(user));

    ProviderCall call = jsonPost(
        config.url, Json{{"model", config.model}, {"messages", std::move(messages)}, {"stream", false}, {"think", false}});
    if (!isEmpty(config.apiKey)) call.headers.add("Authorization", "Bearer " + *config.apiKey);
    return call;
}

std::string readOllamaChatReply(const http::Response& response) {
    requireStatus200(response);
    const Json reply = parseReplyJSON(response.body);
    if (const Json* message = getObject(reply, "message")) {
        if (std::optional<std::string> content = getString(*message, "content")) return std::move(*content);
    }
    if (std::optional<std::string> text = getString(reply, "response")) return std::move(*text);
    if (std::optional<std::string> error = getString(reply, "error")) {
        throw PollinationsError::apiError(response.status, std::move(*error));
    }
    throw PollinationsError::parseError("Invalid Ollama response format");
}

ProviderCall buildOllamaModelListCall(const GatewaySettings& settings) {
    ProviderCall call;
    call.method = http::Method::get;
    call.url = settings.endpoints.ollamaCloudTagsURL;
    return call;
}

std::vector<std::string> readOllamaModelList(const http::Response& response) {
    requireStatus200(response);
    const Json reply = parseReplyJSON(response.body);
    if (!reply.is_object()) throw PollinationsError::parseError("Invalid Ollama model list response");
    std::vector<std::string> names;
    for (const std::string& name : listedNames(reply)) {
        std::string trimmed = text::trimmed(name);
        if (!trimmed.empty()) names.push_back(std::move(trimmed));
    }
    if (names.empty()) throw PollinationsError::parseError("No Ollama models found");
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace corvanta::providers
