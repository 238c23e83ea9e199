#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Providers/PollinationsModel.h"

namespace corvanta {

class PollinationsService;
class StorageManager;
struct AppSettings;

// The outside providers the provider page offers, in the order of its picker.
enum class Provider { ollama, openai, gemini, openrouter };
inline constexpr std::array<Provider, 4> kAllProviders = {Provider::ollama, Provider::openai, Provider::gemini,
                                                          Provider::openrouter};

// The API keys, each its own user-defaults entry (the secret store where one is available).
enum class ProviderKey { openAI, gemini, openRouter, ollamaCloud, ollamaLocal };
std::string_view defaultsKeyName(ProviderKey key);

// The model and endpoint texts of the settings record.
enum class ProviderModel { openAIText, openAIImage, geminiText, geminiImage, openRouter, ollamaCloud, ollamaLocal,
                           ollamaLocalEndpoint };

bool isProviderEnabled(const AppSettings& settings, Provider provider);
// The provider the page shows: OpenRouter, OpenAI, Gemini, Ollama — the first one on — else OpenAI.
Provider selectedProvider(const AppSettings& settings);
// local only for exactly "local".
OllamaMode storedOllamaMode(const AppSettings& settings);

// A text as the gateway takes it: trimmed of white space and line breaks, empty as none.
std::optional<std::string> gatewayText(std::string_view typed);

// The bindings of the provider page. Keys and models are stored exactly as typed and reach the
// gateway trimmed (empty as none); keys live in the user defaults, never in the settings record,
// and are never logged. At most one outside provider is on: switching one on switches the others
// (and the NVIDIA provider and the custom default-service endpoint) off. Main loop only.
class ProviderBindings {
public:
    ProviderBindings(StorageManager& storage, PollinationsService& gateway) : storage_(storage), gateway_(gateway) {}

    const AppSettings& settings() const;

    bool isEnabled(Provider provider) const;
    // Writes the switch (on: every other switch that is on goes off with its gateway mirror), saves
    // once, sets the gateway's flag; turning OpenAI, Gemini or OpenRouter on also loads its stored
    // key and models into the gateway.
    void setEnabled(Provider provider, bool enabled);

    // The stored key as typed, empty when there is none.
    std::string key(ProviderKey key) const;
    // Announces the change, stores `typed` as is, and pushes it trimmed: the Ollama keys always,
    // the others only while their provider is on.
    void setKey(ProviderKey key, const std::string& typed);

    const std::string& model(ProviderModel model) const;
    // Writes the field as typed, saves, pushes it trimmed whether the provider is on or not.
    void setModel(ProviderModel model, const std::string& typed);

    OllamaMode ollamaMode() const;
    void setOllamaMode(OllamaMode mode);

private:
    StorageManager& storage_;
    PollinationsService& gateway_;
};

}  // namespace corvanta
