#include "App/ProviderStartup.h"

#include <initializer_list>

#include "Foundation/Text.h"

namespace corvanta {

namespace {

using Switch = bool AppSettings::*;

std::optional<std::string> trimmedValue(std::string_view text) {
    std::string value = text::trimmed(text);
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<std::string> storedKey(const StorageManager::UserDefaults& defaults, std::string_view key) {
    return trimmedValue(defaults.string(key).value_or(std::string()));
}

// Writes each switch off by itself, then schedules one save.
void clearSwitches(StorageManager& storage, std::initializer_list<Switch> switches) {
    for (Switch flag : switches) {
        storage.updateSettings([flag](AppSettings& settings) { settings.*flag = false; });
    }
    storage.saveSettings();
}

bool anyOn(const AppSettings& settings, std::initializer_list<Switch> switches) {
    for (Switch flag : switches) {
        if (settings.*flag) return true;
    }
    return false;
}

}  // namespace

bool makeProviderSwitchesExclusive(StorageManager& storage) {
    const AppSettings& settings = storage.settings();
    if (settings.enableOpenRouter) {
        clearSwitches(storage, {&AppSettings::enableOpenAI, &AppSettings::enableGemini,
                                &AppSettings::enableCustomPollinations, &AppSettings::enableOllamaVision,
                                &AppSettings::enableNvidiaLocal});
        return true;
    }
    if (settings.enableOpenAI) {
        clearSwitches(storage, {&AppSettings::enableGemini, &AppSettings::enableCustomPollinations,
                                &AppSettings::enableOllamaVision, &AppSettings::enableNvidiaLocal});
        return true;
    }
    if (settings.enableGemini) {
        clearSwitches(storage, {&AppSettings::enableCustomPollinations, &AppSettings::enableOllamaVision,
                                &AppSettings::enableNvidiaLocal});
        return true;
    }
    if (settings.enableCustomPollinations) {
        const std::initializer_list<Switch> cleared = {&AppSettings::enableOllamaVision,
                                                       &AppSettings::enableNvidiaLocal};
        if (!anyOn(settings, cleared)) return false;
        clearSwitches(storage, cleared);
        return true;
    }
    if (settings.enableNvidiaLocal) {
        if (!settings.enableOllamaVision) return false;
        clearSwitches(storage, {&AppSettings::enableOllamaVision});
        return true;
    }
    return false;
}

void applyProviderSettings(const AppSettings& s, const StorageManager::UserDefaults& defaults,
                           PollinationsService& gateway) {
    gateway.update([&](GatewaySettings& g) {
        g.pollinationsCustomEnabled = s.enableCustomPollinations;
        g.pollinationsBaseURLOverride = normalizeBaseURL(s.pollinationsBaseURL);
        g.pollinationsImageModelOverride = normalizeModelOverride(s.pollinationsImageModel);
        g.pollinationsVisionModelOverride = normalizeModelOverride(s.pollinationsVisionModel);
        g.dictationModelPreference = text::lowercased(text::trimmed(s.voiceDictationPreference)) == "quality"
                                         ? DictationModelPreference::quality
                                         : DictationModelPreference::speed;
        g.pollinationsApiKey = storedKey(defaults, "ostaveil.pollinationsApiKey");
        g.openAIEnabled = s.enableOpenAI;
        g.openAIApiKey = storedKey(defaults, "ostaveil.openAIApiKey");
        g.openAITextModel = trimmedValue(s.openAITextModel);
        g.openAIImageModel = trimmedValue(s.openAIImageModel);
        g.geminiEnabled = s.enableGemini;
        g.geminiApiKey = storedKey(defaults, "ostaveil.geminiApiKey");
        g.geminiTextModel = trimmedValue(s.geminiTextModel);
        g.geminiImageModel = trimmedValue(s.geminiImageModel);
        g.openRouterEnabled = s.enableOpenRouter;
        g.openRouterApiKey = storedKey(defaults, "ostaveil.openRouterApiKey");
        g.openRouterModel = trimmedValue(s.openRouterModel);
        g.mcpEnabled = s.enableMCP;
        g.mcpServersHeader = normalizeMCPServersHeader(s.mcpServers);
        g.mcpApiKey = storedKey(defaults, "ostaveil.mcpApiKey");
        g.ollamaEnabled = s.enableOllamaVision;
    });
    gateway.setOllamaMode(s.ollamaMode);
    gateway.update([&](GatewaySettings& g) {
        g.ollamaCloudModel = trimmedValue(s.ollamaCloudModel);
        g.ollamaCloudApiKey = storedKey(defaults, "ostaveil.ollamaCloudApiKey");
        g.ollamaLocalModel = trimmedValue(s.ollamaLocalModel);
        g.ollamaLocalEndpoint = trimmedValue(s.ollamaLocalEndpoint);
        g.ollamaLocalApiKey = storedKey(defaults, "ostaveil.ollamaLocalApiKey");
        g.nvidiaEnabled = s.enableNvidiaLocal;
        g.nvidiaApiKey = s.enableNvidiaLocal ? storedKey(defaults, "ostaveil.nvidiaApiKey") : std::nullopt;
        g.nvidiaModelOverride = trimmedValue(s.nvidiaModel);
        g.nvidiaThinkEnabled = s.enableNvidiaThink;
        g.visionModelPreference =
            s.visionModelPreference == "quality" ? VisionModelPreference::quality : VisionModelPreference::speed;
    });
    gateway.applyVisionModelPreference();
}

}  // namespace corvanta
