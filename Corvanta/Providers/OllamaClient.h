#pragma once

#include "Foundation/Http.h"
#include "Providers/ProviderRequest.h"

#include <optional>
#include <string>
#include <vector>

// The Ollama client: chat with a local server or the Ollama cloud ("/api/chat"), and the cloud's
// model list ("/api/tags").
namespace corvanta::providers {

// The chat address, model and bearer key of one Ollama mode.
struct OllamaChatConfig {
    std::string url;
    std::string model;
    std::optional<std::string> apiKey;
};

// Cloud: model and key required (configurationMissing otherwise). Local: model required; the
// user's endpoint or, when none is set, the built-in local address; the key as stored.
OllamaChatConfig resolveOllamaCloudConfig(const GatewaySettings& settings);
OllamaChatConfig resolveOllamaLocalConfig(const GatewaySettings& settings);
OllamaChatConfig resolveOllamaConfig(const GatewaySettings& settings);

// A non-streaming chat request; no token limit or temperature is sent to Ollama.
ProviderCall buildOllamaChatCall(const OllamaChatConfig& config, const std::string& systemPrompt,
                                 const std::string& prompt, const std::optional<std::string>& imageData);
// "message"."content", else "response"; an "error" text becomes apiError with the status.
std::string readOllamaChatReply(const http::Response& response);

// GET of the cloud model list, without credentials.
ProviderCall buildOllamaModelListCall(const GatewaySettings& settings);
// The names, trimmed, without blanks and duplicates, in code-point order; never empty.
std::vector<std::string> readOllamaModelList(const http::Response& response);

}  // namespace corvanta::providers
