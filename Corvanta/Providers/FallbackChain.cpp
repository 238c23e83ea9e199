// The built-in fallback chain: the last resort of requestText once the default service's
// candidates are used up.
#include "Foundation/Log.h"
#include "Providers/PollinationsService.h"

namespace corvanta {

FallbackOutcome PollinationsService::requestFallbackText(const ChatPrompt& prompt,
                                                         const std::optional<std::string>& imageData, bool jsonMode,
                                                         std::stop_token stop) const {
    const auto s = settings();
    // The first configured user provider answers alone; its failure ends the chain.
    try {
        if (s->openRouterEnabled && !isBlank(s->openRouterModel)) {
            std::vector<std::string> images;
            if (imageData) images.push_back(*imageData);
            return {requestOpenRouterText(*s->openRouterModel, prompt, images, jsonMode, stop), std::nullopt};
        }
        if (s->openAIEnabled && !isBlank(s->openAITextModel)) {
            return {requestOpenAIText(*s->openAITextModel, prompt, imageData, jsonMode, stop), std::nullopt};
        }
        if (s->geminiEnabled && !isBlank(s->geminiTextModel)) {
            return {requestGeminiText(*s->geminiTextModel, prompt, imageData, jsonMode, stop), std::nullopt};
        }
        if (s->isOllamaConfigured()) {
            return {requestOllamaText(prompt.systemPrompt, prompt.prompt, imageData, stop), std::nullopt};
        }
    } catch (const PollinationsError& error) {
        return {std::nullopt, error};
    }

    // The built-in pair: GLM (its text model drops the image), then NVIDIA.
    try {
        return {requestGLMText(PollinationsModel::glmTextFlash, prompt, imageData, jsonMode, stop), std::nullopt};
    } catch (const PollinationsError& error) {
        if (error.isCancellation()) return {std::nullopt, error};
        log("GLM", "Fallback failed: " + error.description());
    }
    try {
        return {requestNvidiaText(PollinationsModel::nvidiaNemotron, prompt, imageData, std::nullopt, false, stop),
                std::nullopt};
    } catch (const PollinationsError& error) {
        if (!error.isCancellation()) log("NVIDIA", "Fallback failed: " + error.description());
        return {std::nullopt, error};
    }
}

}  // namespace corvanta
