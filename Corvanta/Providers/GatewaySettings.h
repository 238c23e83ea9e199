#pragma once

#include "Providers/PollinationsModel.h"
#include "Storage/AppSettings.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta::http {
class Headers;
}

namespace corvanta {

// Where the gateway sends its requests. Every address is configurable so that tests can point
// the gateway at a local server; the paths of the defaults are the providers' fixed ones.
struct ProviderEndpoints {
    std::string defaultServiceBaseURL = "https://gen.pollinations.ai";
    std::string defaultServiceChatPath = "/v1/chat/completions";
    std::string openAIChatCompletionsURL = "https://api.openai.com/v1/chat/completions";
    std::string openAIImageGenerationsURL = "https://api.openai.com/v1/images/generations";
    std::string openAIImageEditsURL = "https://api.openai.com/v1/images/edits";
    std::string openRouterChatCompletionsURL = "https://openrouter.ai/api/v1/chat/completions";
    std::string openRouterImageGenerationsURL = "https://openrouter.ai/api/v1/images/generations";
    std::string openRouterImageEditsURL = "https://openrouter.ai/api/v1/images/edits";
    std::string glmBaseURL = "https://open.bigmodel.cn/api/paas/v4";
    std::string glmImageGenerationsPath = "/images/generations";
    std::string nvidiaChatCompletionsURL = "https://integrate.api.nvidia.com/v1/chat/completions";
    std::string geminiBaseURL = "https://generativelanguage.googleapis.com/v1beta";
    std::string ollamaCloudTagsURL = "https://ollama.com/api/tags";
    std::string ollamaCloudChatURL = "https://ollama.com/api/chat";
    // The temporary public file host that the default service fetches edit sources from (scheme
    // and host, no path). Empty means none: edits by the default service then fail.
    std::string tempfileHostBaseURL = "https://tempfile.org";
    // The default service's own domain: image requests to this host or a sub-domain of it carry
    // the built-in key.
    std::string defaultServiceDomain = "pollinations.ai";
    // Used when the user has not set a local endpoint.
    std::string ollamaLocalChatURL{kDefaultOllamaLocalEndpoint};
};

// Time limits of the gateway's requests.
struct GatewayTimeouts {
    // The race limit of chat requests: when it passes the request fails with "Request timed out".
    std::chrono::milliseconds textRequest{std::chrono::seconds(90)};
    // The race limit of image requests and image downloads.
    std::chrono::milliseconds imageRequest{std::chrono::seconds(120)};
    // Each request's own time-out: nothing moved on the connection for this long.
    std::chrono::milliseconds requestIdle{std::chrono::seconds(60)};
    // The own time-out of the default service's image request.
    std::chrono::milliseconds imageServiceRequestIdle{std::chrono::seconds(120)};
    // No single transfer lasts longer than this, raced or not.
    std::chrono::milliseconds sessionResource{std::chrono::seconds(240)};
    // Each request to the temporary file host.
    std::chrono::milliseconds fileHostRequest{std::chrono::seconds(120)};
    // The waits before each extra request while the default service answers an edit with the
    // unchanged source image.
    std::vector<std::chrono::milliseconds> editPollWaits{std::chrono::milliseconds(600),
                                                         std::chrono::milliseconds(1200),
                                                         std::chrono::milliseconds(1800)};
};

// Everything the gateway knows before a request is made: endpoints, time-outs, keys, provider
// switches and models, and the text chain's model lists. A plain value: the gateway keeps one
// current copy and every request works on the copy that was current when it started a step.
//
// Keys are secrets: they live only in memory here and are never logged. No key is compiled in:
// the built-in keys are empty until the composition root supplies them from the secret store.
struct GatewaySettings {
    ProviderEndpoints endpoints;
    GatewayTimeouts timeouts;
    // The largest reply body accepted from a provider.
    std::size_t maxResponseBytes = 32 * 1024 * 1024;

    // Keys the composition root supplies; empty means none.
    std::string builtInPollinationsApiKey;
    std::string builtInNvidiaApiKey;
    // The default service's key when the user's own key does not apply (set by initialise()).
    std::string defaultPollinationsApiKey;

    std::optional<std::string> pollinationsApiKey;
    std::optional<std::string> openAIApiKey;
    std::optional<std::string> geminiApiKey;
    std::optional<std::string> openRouterApiKey;
    std::optional<std::string> glmApiKey;
    std::optional<std::string> nvidiaApiKey;
    bool nvidiaEnabled = false;
    bool nvidiaThinkEnabled = false;

    bool mcpEnabled = false;
    std::optional<std::string> mcpServersHeader;
    std::optional<std::string> mcpApiKey;

    bool ollamaEnabled = false;
    OllamaMode ollamaMode = OllamaMode::cloud;
    std::optional<std::string> ollamaCloudModel;
    std::optional<std::string> ollamaCloudApiKey;
    std::optional<std::string> ollamaLocalModel;
    std::optional<std::string> ollamaLocalEndpoint;
    std::optional<std::string> ollamaLocalApiKey;

    bool pollinationsCustomEnabled = false;
    std::optional<std::string> pollinationsBaseURLOverride;
    std::optional<std::string> pollinationsImageModelOverride;
    std::optional<std::string> pollinationsVisionModelOverride;
    DictationModelPreference dictationModelPreference = DictationModelPreference::speed;

    bool openAIEnabled = false;
    std::optional<std::string> openAITextModel;
    std::optional<std::string> openAIImageModel;
    bool geminiEnabled = false;
    std::optional<std::string> geminiTextModel;
    std::optional<std::string> geminiImageModel;
    bool openRouterEnabled = false;
    std::optional<std::string> openRouterModel;
    std::optional<std::string> nvidiaModelOverride;

    std::vector<PollinationsModel> textModels = defaultTextModels();
    std::vector<PollinationsModel> visionModels = defaultVisionModels();
    VisionModelPreference visionModelPreference = VisionModelPreference::speed;

    std::string glmImageModel = "cogview-3-flash";
    std::string pollinationsEditImageModel = "nanobanana";
    PollinationsModel imageModel = PollinationsModel::zimage;
    bool allowGLMFallbackForPromptEnhancement = false;

    // ---- Start-up and setters ----

    // The gateway's start-up step over these settings: the default-service key is the trimmed
    // argument, or builtInPollinationsApiKey when it is absent or blank; the GLM and NVIDIA keys
    // are the trimmed arguments (absent when blank); NVIDIA counts as enabled exactly when a key
    // was given.
    void initialise(const std::optional<std::string>& defaultServiceApiKey,
                    const std::optional<std::string>& glmKey, const std::optional<std::string>& nvidiaKey);

    // Rebuilds textModels and visionModels from their defaults; quality moves the NVIDIA model
    // behind the others.
    void applyVisionModelPreference();

    // ---- Derived decisions ----

    bool isOpenRouterImageConfigured() const;
    bool isOpenAIImageConfigured() const;
    bool isGeminiImageConfigured() const;
    // Ollama is switched on and the model of the current mode is set.
    bool isOllamaConfigured() const;

    std::optional<std::string> resolvedNvidiaApiKey() const;
    std::string resolvedDefaultServiceApiKey() const;
    // The base URL of the default service in force (the user's override when the custom settings
    // are on and it is set).
    const std::string& effectiveDefaultServiceBaseURL() const;
    // The lower-case host of that base URL; absent when it is no URL or has no host.
    std::optional<std::string> defaultServiceHost() const;

    // The model list of dictation requests, ordered by dictationModelPreference.
    std::vector<PollinationsModel> dictationModelOrder(const std::vector<PollinationsModel>& models) const;
    // The models the prompt optimisers may use: textModels without GLM, unless GLM is allowed or
    // nothing else is left.
    std::vector<PollinationsModel> promptEnhancementModels() const;

    // True when the URL's host is one of the configured provider hosts: equal to one (ignoring
    // case) or a sub-domain of one. Credentials and MCP headers go to such hosts only.
    bool isProviderHost(std::string_view url) const;

    // Adds "X-MCP-Servers" (and with it "X-MCP-Token" when set) when MCP is on, the servers value
    // is set and the URL goes to a configured provider host.
    void applyMCPHeaders(http::Headers& headers, std::string_view url) const;
};

// Model-list derivations that need no settings.
// With image data (even empty) only the image-capable models remain, in list order.
std::vector<PollinationsModel> imageCapableModels(const std::vector<PollinationsModel>& models, bool hasImage);
// The default service's fallbacks for a model id, without the model itself.
std::vector<PollinationsModel> fallbackTextModels(std::string_view modelId, bool preferOpenAI);

// Normalisers used when the settings record is pushed into the gateway.
std::optional<std::string> normalizeBaseURL(const std::optional<std::string>& text);
std::optional<std::string> normalizeModelOverride(const std::optional<std::string>& text);
std::optional<std::string> normalizeMCPServersHeader(const std::optional<std::string>& text);
// A JSON object or array written back compactly; absent when the text is no such JSON.
std::optional<std::string> compactJSONString(std::string_view text);

// True when the text is absent or empty after trimming white space and newlines.
bool isBlank(const std::optional<std::string>& text);
// The lower-case host of a URL; absent when the text is no URL or has no host.
std::optional<std::string> urlHost(std::string_view url);

}  // namespace corvanta
