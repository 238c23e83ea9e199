#include "Settings/ProviderBindings.h"

#include "Foundation/Text.h"
#include "Providers/PollinationsService.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {

using SettingsSwitch = bool AppSettings::*;
using GatewaySwitch = bool GatewaySettings::*;
using GatewayText = std::optional<std::string> GatewaySettings::*;

SettingsSwitch switchOf(Provider provider) {
    switch (provider) {
        case Provider::ollama: return &AppSettings::enableOllamaVision;
        case Provider::openai: return &AppSettings::enableOpenAI;
        case Provider::gemini: return &AppSettings::enableGemini;
        case Provider::openrouter: return &AppSettings::enableOpenRouter;
    }
    return &AppSettings::enableOpenAI;
}

GatewaySwitch gatewaySwitchOf(Provider provider) {
    switch (provider) {
        case Provider::ollama: return &GatewaySettings::ollamaEnabled;
        case Provider::openai: return &GatewaySettings::openAIEnabled;
        case Provider::gemini: return &GatewaySettings::geminiEnabled;
        case Provider::openrouter: return &GatewaySettings::openRouterEnabled;
    }
    return &GatewaySettings::openAIEnabled;
}

// The switches an enabled provider turns off, in order, with their gateway mirrors.
struct Exclusive {
    SettingsSwitch setting;
    GatewaySwitch gateway;
};
constexpr std::array<Exclusive, 6> kExclusiveSwitches = {{
    {&AppSettings::enableOpenRouter, &GatewaySettings::openRouterEnabled},
    {&AppSettings::enableOpenAI, &GatewaySettings::openAIEnabled},
    {&AppSettings::enableGemini, &GatewaySettings::geminiEnabled},
    {&AppSettings::enableOllamaVision, &GatewaySettings::ollamaEnabled},
    {&AppSettings::enableNvidiaLocal, &GatewaySettings::nvidiaEnabled},
    {&AppSettings::enableCustomPollinations, &GatewaySettings::pollinationsCustomEnabled},
}};

GatewayText gatewayKeyOf(ProviderKey key) {
    switch (key) {
        case ProviderKey::openAI: return &GatewaySettings::openAIApiKey;
        case ProviderKey::gemini: return &GatewaySettings::geminiApiKey;
        case ProviderKey::openRouter: return &GatewaySettings::openRouterApiKey;
        case ProviderKey::ollamaCloud: return &GatewaySettings::ollamaCloudApiKey;
        case ProviderKey::ollamaLocal: return &GatewaySettings::ollamaLocalApiKey;
    }
    return &GatewaySettings::openAIApiKey;
}

// The provider whose switch gates a key's push; none for the Ollama keys, which always push.
std::optional<Provider> keyOwner(ProviderKey key) {
    switch (key) {
        case ProviderKey::openAI: return Provider::openai;
        case ProviderKey::gemini: return Provider::gemini;
        case ProviderKey::openRouter: return Provider::openrouter;
        case ProviderKey::ollamaCloud:
        case ProviderKey::ollamaLocal: return std::nullopt;
    }
    return std::nullopt;
}

struct ModelFields {
    std::string AppSettings::*setting;
    GatewayText gateway;
};

ModelFields fieldsOf(ProviderModel model) {
    using S = AppSettings;
    using G = GatewaySettings;
    switch (model) {
        case ProviderModel::openAIText: return {&S::openAITextModel, &G::openAITextModel};
        case ProviderModel::openAIImage: return {&S::openAIImageModel, &G::openAIImageModel};
        case ProviderModel::geminiText: return {&S::geminiTextModel, &G::geminiTextModel};
        case ProviderModel::geminiImage: return {&S::geminiImageModel, &G::geminiImageModel};
        case ProviderModel::openRouter: return {&S::openRouterModel, &G::openRouterModel};
        case ProviderModel::ollamaCloud: return {&S::ollamaCloudModel, &G::ollamaCloudModel};
        case ProviderModel::ollamaLocal: return {&S::ollamaLocalModel, &G::ollamaLocalModel};
        case ProviderModel::ollamaLocalEndpoint: return {&S::ollamaLocalEndpoint, &G::ollamaLocalEndpoint};
    }
    return {&S::openAITextModel, &G::openAITextModel};
}

// What switching a provider on loads into the gateway: its key and its models.
struct Loaded {
    std::optional<ProviderKey> key;
    std::vector<ProviderModel> models;
};

Loaded loadedOnEnable(Provider provider) {
    switch (provider) {
        case Provider::openai: return {ProviderKey::openAI, {ProviderModel::openAIText, ProviderModel::openAIImage}};
        case Provider::gemini: return {ProviderKey::gemini, {ProviderModel::geminiText, ProviderModel::geminiImage}};
        case Provider::openrouter: return {ProviderKey::openRouter, {ProviderModel::openRouter}};
        case Provider::ollama: return {};  // each Ollama field reaches the gateway when it is edited
    }
    return {};
}

}  // namespace

std::string_view defaultsKeyName(ProviderKey key) {
    switch (key) {
        case ProviderKey::openAI: return "ostaveil.openAIApiKey";
        case ProviderKey::gemini: return "ostaveil.geminiApiKey";
        case ProviderKey::openRouter: return "ostaveil.openRouterApiKey";
        case ProviderKey::ollamaCloud: return "ostaveil.ollamaCloudApiKey";
        case ProviderKey::ollamaLocal: return "ostaveil.ollamaLocalApiKey";
    }
    return "ostaveil.openAIApiKey";
}

bool isProviderEnabled(const AppSettings& settings, Provider provider) { return settings.*switchOf(provider); }

Provider selectedProvider(const AppSettings& settings) {
    if (settings.enableOpenRouter) return Provider::openrouter;
    if (settings.enableOpenAI) return Provider::openai;
    if (settings.enableGemini) return Provider::gemini;
    if (settings.enableOllamaVision) return Provider::ollama;
    return Provider::openai;
}

OllamaMode storedOllamaMode(const AppSettings& settings) {
    return settings.ollamaMode == "local" ? OllamaMode::local : OllamaMode::cloud;
}

std::optional<std::string> gatewayText(std::string_view typed) {
    std::string trimmed = text::trimmed(typed);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

const AppSettings& ProviderBindings::settings() const { return storage_.settings(); }

bool ProviderBindings::isEnabled(Provider provider) const { return isProviderEnabled(settings(), provider); }

void ProviderBindings::setEnabled(Provider provider, bool enabled) {
    const SettingsSwitch own = switchOf(provider);
    std::vector<GatewaySwitch> cleared;
    storage_.updateSettings([&](AppSettings& s) {
        s.*own = enabled;
        if (!enabled) return;
        for (const Exclusive& other : kExclusiveSwitches) {
            if (other.setting == own || !(s.*other.setting)) continue;
            s.*other.setting = false;
            cleared.push_back(other.gateway);
        }
    });
    storage_.saveSettings();

    const Loaded loaded = enabled ? loadedOnEnable(provider) : Loaded{};
    std::optional<std::string> key;
    if (loaded.key) key = gatewayText(this->key(*loaded.key));
    std::vector<std::pair<GatewayText, std::optional<std::string>>> models;
    for (ProviderModel model : loaded.models) models.emplace_back(fieldsOf(model).gateway, gatewayText(this->model(model)));

    gateway_.update([&](GatewaySettings& g) {
        for (GatewaySwitch flag : cleared) {
            g.*flag = false;
            if (flag == &GatewaySettings::nvidiaEnabled) g.nvidiaApiKey.reset();
        }
        g.*gatewaySwitchOf(provider) = enabled;
        if (loaded.key) g.*gatewayKeyOf(*loaded.key) = key;
        for (auto& [field, value] : models) g.*field = value;
    });
}

std::string ProviderBindings::key(ProviderKey key) const {
    return storage_.userDefaults().string(defaultsKeyName(key)).value_or(std::string());
}

void ProviderBindings::setKey(ProviderKey key, const std::string& typed) {
    storage_.publishChange();
    storage_.userDefaults().setString(defaultsKeyName(key), typed);
    const std::optional<Provider> owner = keyOwner(key);
    if (owner && !isEnabled(*owner)) return;
    std::optional<std::string> pushed = gatewayText(typed);
    gateway_.update([&](GatewaySettings& g) { g.*gatewayKeyOf(key) = std::move(pushed); });
}

const std::string& ProviderBindings::model(ProviderModel model) const { return settings().*fieldsOf(model).setting; }

void ProviderBindings::setModel(ProviderModel model, const std::string& typed) {
    const ModelFields fields = fieldsOf(model);
    storage_.updateSettings([&](AppSettings& s) { s.*fields.setting = typed; });
    storage_.saveSettings();
    std::optional<std::string> pushed = gatewayText(typed);
    gateway_.update([&](GatewaySettings& g) { g.*fields.gateway = std::move(pushed); });
}

OllamaMode ProviderBindings::ollamaMode() const { return storedOllamaMode(settings()); }

void ProviderBindings::setOllamaMode(OllamaMode mode) {
    const std::string raw(rawValue(mode));
    storage_.updateSettings([&](AppSettings& s) { s.ollamaMode = raw; });
    storage_.saveSettings();
    gateway_.setOllamaMode(raw);
}

}  // namespace corvanta
