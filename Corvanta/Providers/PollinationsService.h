#pragma once

#include "Providers/ChatPayload.h"
#include "Providers/GatewaySettings.h"
#include "Providers/PollinationsError.h"
#include "Providers/PollinationsModel.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

namespace providers {
class TempfileCleaner;
}

// What the built-in fallback chain hands back: the reply, or the error of the attempt that
// ended the chain (exactly one of the two).
struct FallbackOutcome {
    std::optional<std::string> text;
    std::optional<PollinationsError> error;
};

// A source image stored on the temporary public file host for an edit by the default service.
struct TempfileUpload {
    // The public download address. A capability: whoever knows it can fetch the image, so it is
    // never logged.
    std::string publicURL;
    // Starts the deletion of the file in the background and returns at once; never fails. Holds
    // the gateway only weakly: once the gateway is gone it does nothing. Each call sends one
    // delete.
    std::function<void()> cleanup;
};

// The one gateway through which the application talks to language models: the default
// generation service and, when the user configures them, OpenAI, OpenRouter, Gemini, NVIDIA, GLM
// and Ollama.
//
// Every request is a blocking call that runs on the caller's (worker) thread and fails with
// PollinationsError. A stopped token fails the request at once with the cancelled error, and no
// chain walks on after it. Replies are returned untrimmed; cleaning them is the callers' business.
//
// Thread safety: the settings may be changed from one thread while requests run on others; each
// request step works on the settings that were current when it started.
class PollinationsService {
public:
    // `base` supplies the endpoints, time-outs and built-in keys; the three keys then go through
    // GatewaySettings::initialise().
    explicit PollinationsService(GatewaySettings base = {},
                                 const std::optional<std::string>& defaultServiceApiKey = std::nullopt,
                                 const std::optional<std::string>& glmApiKey = std::nullopt,
                                 const std::optional<std::string>& nvidiaApiKey = std::nullopt);

    // ---- Settings ----

    std::shared_ptr<const GatewaySettings> settings() const;
    // Applies a change to the current settings atomically.
    void update(const std::function<void(GatewaySettings&)>& change);
    void applyVisionModelPreference();
    void setOllamaMode(std::string_view setting);

    // ---- Text chains ----

    // The configured chain for free-form answers: the provider the user switched on, else Ollama
    // (only with an image), else the custom default-service model, else the model lists (with an
    // image: the image-capable vision models, then the text models without the image).
    // With `compressImage` a non-empty image is bounded to 1280 pixels / 1,000,000 bytes first.
    std::string generateText(const ChatPrompt& prompt, const std::optional<std::string>& imageData,
                             bool compressImage, std::stop_token stop = {}) const;

    // One catalogue model, routed to the provider that serves it, with the default service's
    // fallbacks and the built-in fallback chain behind default-service models. The image is
    // always bounded first.
    std::string requestText(PollinationsModel model, const ChatPrompt& prompt,
                            const std::optional<std::string>& imageData, bool jsonMode,
                            std::stop_token stop = {}) const;

    // Dictation refinement: the user's provider, else the dictation model order of the default
    // service (speed or quality), with the custom model tried once before the first model it
    // applies to, and a last request for nova-fast.
    std::string requestDictationText(const ChatPrompt& prompt, std::stop_token stop = {}) const;

    // The last resort of requestText: the user's configured provider, else GLM then NVIDIA.
    // Never throws a PollinationsError; the outcome carries it.
    FallbackOutcome requestFallbackText(const ChatPrompt& prompt, const std::optional<std::string>& imageData,
                                        bool jsonMode, std::stop_token stop = {}) const;

    // ---- Provider clients: one request each, no retry ----

    std::string requestPollinationsText(std::string_view model, bool includeImage, const ChatPrompt& prompt,
                                        const std::optional<std::string>& imageData, bool jsonMode,
                                        std::stop_token stop = {}) const;
    std::string requestOpenRouterText(std::string_view model, const ChatPrompt& prompt,
                                      const std::vector<std::string>& images, bool jsonMode,
                                      std::stop_token stop = {}) const;
    std::string requestOpenAIText(std::string_view model, const ChatPrompt& prompt,
                                  const std::optional<std::string>& imageData, bool jsonMode,
                                  std::stop_token stop = {}) const;
    std::string requestNvidiaText(PollinationsModel model, const ChatPrompt& prompt,
                                  const std::optional<std::string>& imageData,
                                  const std::optional<std::vector<std::string>>& images, bool forceNoThink,
                                  std::stop_token stop = {}) const;
    std::string requestGLMText(PollinationsModel model, const ChatPrompt& prompt,
                               const std::optional<std::string>& imageData, bool jsonMode,
                               std::stop_token stop = {}) const;
    std::string requestGeminiText(std::string_view model, const ChatPrompt& prompt,
                                  const std::optional<std::string>& imageData, bool jsonMode,
                                  std::stop_token stop = {}) const;
    // Chat with Ollama in the current mode; no token limit or temperature applies.
    std::string requestOllamaText(const std::string& systemPrompt, const std::string& prompt,
                                  const std::optional<std::string>& imageData, std::stop_token stop = {}) const;
    // The cloud's model names, sorted and distinct; never empty on success.
    std::vector<std::string> fetchOllamaCloudModels(std::stop_token stop = {}) const;

    // ---- Images ----

    // A new image from a text prompt: the user's configured image provider (OpenRouter, else
    // OpenAI, else Gemini), whose failure is final; else the default service's image GET, and
    // when that fails for any reason but a time-out or cancellation, GLM's CogView. `seed` and
    // `enhance` go to the default service only; `quality` to OpenRouter, OpenAI and GLM. Returns
    // the image bytes as the service sent them.
    std::string generateImage(std::string_view prompt, int width, int height, std::optional<int> seed,
                              bool enhance, std::string_view quality, std::stop_token stop = {}) const;

    // The source image edited by the instruction: the configured image provider as above; else
    // the default service, which fetches the source from the temporary file host and is polled
    // while it keeps answering with the unchanged source. The uploaded copy is deleted exactly
    // once on every path after its upload. Fails with invalidImageData for an empty source,
    // invalidPrompt for a blank prompt on the default-service path (before anything is
    // uploaded), emptyResponse when the service only ever returns the unchanged source, and
    // cancelled when the token stops during the polling.
    std::string editImage(std::string_view prompt, std::string_view imageData, int width, int height,
                          std::optional<int> seed, bool enhance, std::string_view quality,
                          std::stop_token stop = {}) const;

    // Stores the bytes on the temporary file host for one hour. Every failure is logged and
    // surfaces as configurationMissing "Image editing requires a public image URL. Temporary
    // upload failed.".
    TempfileUpload uploadImageForEdit(std::string_view imageData, std::stop_token stop = {}) const;

private:
    struct Candidate {
        std::string modelId;
        bool includeImage = false;
    };
    // The model itself, then its default-service fallbacks with their catalogue image flags.
    static std::vector<Candidate> defaultServiceCandidates(std::string modelId, bool includeImage,
                                                           bool preferOpenAI);
    // Asks the default service for each candidate once, in order; the first reply wins.
    // Cancellation ends the walk at once; otherwise fails with the last error seen.
    std::string walkDefaultServiceCandidates(const std::vector<Candidate>& candidates, const ChatPrompt& prompt,
                                             const std::optional<std::string>& imageData, bool jsonMode,
                                             const std::stop_token& stop) const;
    std::string generateFromModelLists(const ChatPrompt& prompt, const std::optional<std::string>& imageData,
                                       const std::stop_token& stop) const;
    std::string requestDictationModel(PollinationsModel model, const ChatPrompt& prompt,
                                      const std::stop_token& stop) const;

    mutable std::mutex mutex_;
    std::shared_ptr<const GatewaySettings> settings_;
    // Runs the deferred deletions of temporary uploads; clean-up actions hold it weakly.
    std::shared_ptr<providers::TempfileCleaner> tempfileCleaner_;
};

}  // namespace corvanta
