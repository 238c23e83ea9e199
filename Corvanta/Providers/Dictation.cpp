// Dictation refinement: its own choice of provider and its own model order, tuned by the user's
// dictation preference, trying default-service models until one answers.
#include "Foundation/Log.h"
#include "Providers/PollinationsService.h"
#include "Providers/ProviderRequest.h"

namespace corvanta {

namespace {

using M = PollinationsModel;

void logLine(const std::string& message) { log("Pollinations", message); }

}  // namespace

std::string PollinationsService::requestDictationModel(PollinationsModel model, const ChatPrompt& prompt,
                                                       const std::stop_token& stop) const {
    if (model == M::nvidiaNemotron) return requestNvidiaText(model, prompt, std::nullopt, std::nullopt, true, stop);
    return requestText(model, prompt, std::nullopt, false, stop);
}

std::string PollinationsService::requestDictationText(const ChatPrompt& prompt, std::stop_token stop) const {
    providers::throwIfCancelled(stop);
    const auto s = settings();

    // A user provider with a model serves the whole call; an enabled one without a model is
    // passed over.
    if (s->openRouterEnabled && !isBlank(s->openRouterModel)) {
        return requestOpenRouterText(*s->openRouterModel, prompt, {}, false, stop);
    }
    if (s->openAIEnabled && !isBlank(s->openAITextModel)) {
        return requestOpenAIText(*s->openAITextModel, prompt, std::nullopt, false, stop);
    }
    if (s->geminiEnabled && !isBlank(s->geminiTextModel)) {
        return requestGeminiText(*s->geminiTextModel, prompt, std::nullopt, false, stop);
    }
    if (s->isOllamaConfigured()) return requestOllamaText(prompt.systemPrompt, prompt.prompt, std::nullopt, stop);

    const std::string customModel = s->pollinationsVisionModelOverride.value_or(std::string());
    const bool customConfigured = s->pollinationsCustomEnabled && !customModel.empty();
    bool customTried = false;
    // The custom model with its default-service fallbacks; on failure it is not tried again.
    const auto tryCustomModel = [&]() -> std::optional<std::string> {
        customTried = true;
        try {
            return walkDefaultServiceCandidates(defaultServiceCandidates(customModel, false, false), prompt,
                                                std::nullopt, false, stop);
        } catch (const PollinationsError& error) {
            if (error.isCancellation()) throw;
            logLine("Dictation custom model failed; falling back: " + error.description());
            return std::nullopt;
        }
    };

    for (M model : s->dictationModelOrder(s->textModels)) {
        try {
            const bool customDue = customConfigured && !customTried && model != M::nvidiaNemotron && !isGLMModel(model);
            if (customDue) {
                if (std::optional<std::string> reply = tryCustomModel()) return std::move(*reply);
            }
            return requestDictationModel(model, prompt, stop);
        } catch (const PollinationsError& error) {
            if (error.isCancellation()) throw;
            logLine("Dictation request failed with " + std::string(displayName(model)) +
                    "; falling back: " + error.description());
        }
    }

    if (customConfigured && !customTried) {
        if (std::optional<std::string> reply = tryCustomModel()) return std::move(*reply);
    }
    return requestText(M::novaFast, prompt, std::nullopt, false, stop);
}

}  // namespace corvanta
