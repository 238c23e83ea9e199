// The two text chains of the gateway: generateText (the configured chain for free-form answers)
// and requestText (one explicit catalogue model with the default service's fallbacks), and the
// default-service candidate walk they share with dictation.
#include "Foundation/Log.h"
#include "Providers/ImageCompressor.h"
#include "Providers/PollinationsService.h"
#include "Providers/ProviderRequest.h"
#include "Providers/ReplyReaders.h"

#include <set>

namespace corvanta {

namespace {

using M = PollinationsModel;

void logLine(const std::string& message) { log("Pollinations", message); }

// A non-empty image bounded for model requests; absent or empty image data passes unchanged.
std::optional<std::string> preparedImage(const std::optional<std::string>& imageData) {
    if (!imageData || imageData->empty()) return imageData;
    return compressImageData(*imageData, kAttachmentMaxBytes, kAttachmentMaxPixelSize, kAttachmentJpegQuality);
}

std::vector<std::string> asImageList(const std::optional<std::string>& imageData) {
    if (!imageData) return {};
    return {*imageData};
}

// The user's model for a switched-on provider; configurationMissing when it is blank.
const std::string& requiredModel(const std::optional<std::string>& model, const char* missingMessage) {
    if (isBlank(model)) throw PollinationsError::configurationMissing(missingMessage);
    return *model;
}

// A user provider's reply to a request with an image must not deny seeing it.
std::string checkedUserProviderReply(std::string reply, bool hasImage, std::string_view provider) {
    if (hasImage && indicatesNoImageUnderstanding(reply)) {
        throw PollinationsError::unsupportedImageInput(std::string(provider) +
                                                       " response indicates no image understanding");
    }
    return reply;
}

void logListFailure(M model, const PollinationsError& error, bool hasImage) {
    using Kind = PollinationsError::Kind;
    const std::string name(displayName(model));
    if (error.kind() == Kind::apiError && error.status() == 400 && isGLMModel(model) &&
        error.message().find("1210") != std::string::npos) {
        logLine(hasImage ? "GLM error 1210 with image input. Skipping model." : "GLM error 1210. Skipping model.");
    } else if (error.kind() == Kind::apiError) {
        logLine("Text generation failed with " + name + ": " + error.message());
    } else if (error.kind() == Kind::unsupportedImageInput) {
        logLine(error.message() + ". Skipping model.");
    } else {
        logLine("Text generation failed with " + name + ": " + error.description());
    }
}

[[noreturn]] void throwLastError(const std::optional<PollinationsError>& lastError) {
    if (lastError) throw *lastError;
    throw PollinationsError::allModelsFailed();
}

}  // namespace

// ---- Default-service candidates ----

std::vector<PollinationsService::Candidate> PollinationsService::defaultServiceCandidates(std::string modelId,
                                                                                          bool includeImage,
                                                                                          bool preferOpenAI) {
    std::vector<Candidate> candidates{{modelId, includeImage}};
    for (M fallback : fallbackTextModels(modelId, preferOpenAI)) {
        candidates.push_back({std::string(rawValue(fallback)), attachesImageOnDefaultService(fallback)});
    }
    return candidates;
}

std::string PollinationsService::walkDefaultServiceCandidates(const std::vector<Candidate>& candidates,
                                                              const ChatPrompt& prompt,
                                                              const std::optional<std::string>& imageData,
                                                              bool jsonMode, const std::stop_token& stop) const {
    std::set<std::string> tried;
    std::optional<PollinationsError> lastError;
    for (const Candidate& candidate : candidates) {
        if (!tried.insert(candidate.modelId).second) continue;
        try {
            return requestPollinationsText(candidate.modelId, candidate.includeImage, prompt, imageData, jsonMode, stop);
        } catch (const PollinationsError& error) {
            if (error.isCancellation()) throw;
            logLine("Text generation failed with " + candidate.modelId + ": " + error.description());
            lastError = error;
        }
    }
    throwLastError(lastError);
}

// ---- generateText ----

std::string PollinationsService::generateText(const ChatPrompt& prompt, const std::optional<std::string>& imageData,
                                              bool compressImage, std::stop_token stop) const {
    providers::throwIfCancelled(stop);
    const std::optional<std::string> image = compressImage ? preparedImage(imageData) : imageData;
    const bool hasImage = image.has_value();
    const auto s = settings();

    if (s->openRouterEnabled) {
        const std::string& model = requiredModel(s->openRouterModel, "OpenRouter model is required");
        return checkedUserProviderReply(requestOpenRouterText(model, prompt, asImageList(image), false, stop), hasImage,
                                        "OpenRouter");
    }
    if (s->openAIEnabled) {
        const std::string& model = requiredModel(s->openAITextModel, "OpenAI text model is required");
        return checkedUserProviderReply(requestOpenAIText(model, prompt, image, false, stop), hasImage, "OpenAI");
    }
    if (s->geminiEnabled) {
        const std::string& model = requiredModel(s->geminiTextModel, "Gemini text model is required");
        return checkedUserProviderReply(requestGeminiText(model, prompt, image, false, stop), hasImage, "Gemini");
    }
    if (s->isOllamaConfigured() && hasImage) {
        return requestOllamaText(prompt.systemPrompt, prompt.prompt, image, stop);
    }

    if (s->pollinationsCustomEnabled && s->pollinationsVisionModelOverride &&
        !s->pollinationsVisionModelOverride->empty()) {
        const std::string& customModel = *s->pollinationsVisionModelOverride;
        try {
            std::string reply = walkDefaultServiceCandidates(defaultServiceCandidates(customModel, hasImage, false),
                                                             prompt, image, false, stop);
            logLine("Text generated with custom model " + customModel);
            return reply;
        } catch (const PollinationsError& error) {
            if (error.isCancellation()) throw;
            logLine("Custom Pollinations model failed: " + error.description());
        }
    }
    return generateFromModelLists(prompt, image, stop);
}

std::string PollinationsService::generateFromModelLists(const ChatPrompt& prompt,
                                                        const std::optional<std::string>& image,
                                                        const std::stop_token& stop) const {
    const bool hasImage = image.has_value();
    const auto s = settings();
    const std::vector<M> models = hasImage ? imageCapableModels(s->visionModels, true) : s->textModels;
    std::optional<PollinationsError> lastError;

    for (M model : models) {
        try {
            std::string reply = requestText(model, prompt, image, false, stop);
            if (hasImage && indicatesNoImageUnderstanding(reply)) {
                logLine(std::string(displayName(model)) + " appears to ignore image input. Retrying.");
                lastError = PollinationsError::unsupportedImageInput("Model response indicates no image understanding");
                continue;
            }
            logLine("Text generated with " + std::string(displayName(model)));
            return reply;
        } catch (const PollinationsError& error) {
            if (error.isCancellation()) throw;
            logListFailure(model, error, hasImage);
            lastError = error;
        }
    }
    if (!hasImage) throwLastError(lastError);

    logLine("All vision models failed. Retrying without image.");
    for (M model : settings()->textModels) {
        try {
            std::string reply = requestText(model, prompt, std::nullopt, false, stop);
            logLine("Text generated with " + std::string(displayName(model)) + " (no image)");
            return reply;
        } catch (const PollinationsError& error) {
            if (error.isCancellation()) throw;
            logLine("Text generation failed with " + std::string(displayName(model)) +
                    " (no image): " + error.description());
            lastError = error;
        }
    }
    throwLastError(lastError);
}

// ---- requestText ----

std::string PollinationsService::requestText(PollinationsModel model, const ChatPrompt& prompt,
                                             const std::optional<std::string>& imageData, bool jsonMode,
                                             std::stop_token stop) const {
    providers::throwIfCancelled(stop);
    const std::optional<std::string> image = preparedImage(imageData);
    const auto s = settings();

    if (s->openRouterEnabled) {
        const std::string& routerModel = requiredModel(s->openRouterModel, "OpenRouter model is required");
        return requestOpenRouterText(routerModel, prompt, asImageList(image), jsonMode, stop);
    }
    if ((model == M::openai || model == M::openaiFast) && s->openAIEnabled) {
        const std::string& openAIModel = requiredModel(s->openAITextModel, "OpenAI text model is required");
        return requestOpenAIText(openAIModel, prompt, image, jsonMode, stop);
    }
    if (model == M::gemini && s->geminiEnabled) {
        const std::string& geminiModel = requiredModel(s->geminiTextModel, "Gemini text model is required");
        return requestGeminiText(geminiModel, prompt, image, jsonMode, stop);
    }
    if (isGLMModel(model)) return requestGLMText(model, prompt, image, jsonMode, stop);
    if (model == M::nvidiaNemotron) return requestNvidiaText(model, prompt, image, std::nullopt, false, stop);

    const bool attachImage = model == M::openai || model == M::openaiFast || model == M::gemini;
    try {
        return walkDefaultServiceCandidates(defaultServiceCandidates(std::string(rawValue(model)), attachImage, jsonMode),
                                            prompt, image, jsonMode, stop);
    } catch (const PollinationsError& error) {
        if (error.isCancellation()) throw;
    }
    FallbackOutcome fallback = requestFallbackText(prompt, image, jsonMode, stop);
    if (fallback.text) return std::move(*fallback.text);
    throw *fallback.error;
}

}  // namespace corvanta
