#pragma once

// The workspace agent's one way to a language model: a fixed list of models, each tried up to
// three times, with an image refusal counting as that model's failure.

#include "Providers/PollinationsModel.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvanta {
class PollinationsService;
}

namespace corvanta::cowork {

// The model lists of the agent: text requests and requests that carry an image.
struct CoworkModels {
    std::vector<PollinationsModel> text = {PollinationsModel::openai,  PollinationsModel::gemini,
                                           PollinationsModel::deepseek, PollinationsModel::mistral,
                                           PollinationsModel::glmTextFlash, PollinationsModel::novaFast};
    std::vector<PollinationsModel> vision = {PollinationsModel::openai, PollinationsModel::gemini,
                                             PollinationsModel::glmVisionFlash, PollinationsModel::nvidiaNemotron};
};

struct ModelRequest {
    std::string systemPrompt;
    std::string prompt;
    std::optional<std::string> imageData;
    int maxTokens = 1600;
    float temperature = 0.2f;
    bool jsonMode = false;
};

// The reply (untrimmed) of the first model that answers. The vision list is used when the
// request carries an image, else the text list; each model gets up to 1 + kMaxModelRetryCount
// attempts one after the other, and with an image a reply that declines to look at it
// (replyIgnoresImage) moves on to the next model at once.
//
// Throws CoworkError(outputUnavailable) for an empty list, the last error met (a
// PollinationsError, or CoworkError(unsupportedImageInput) after a refusal) when every model
// failed, and CancellationError when an attempt fails after `stop` was requested. A stop request
// aborts the attempt in flight.
std::string generateWithModelFallback(const PollinationsService& gateway, const CoworkModels& models,
                                      const ModelRequest& request, std::stop_token stop);

// Asks the text models in order, up to three attempts each, and returns the first reply; nullopt
// when the list is empty, every attempt failed, or `stop` was requested before a further
// attempt. Never throws.
std::optional<std::string> firstTextReply(const PollinationsService& gateway, const CoworkModels& models,
                                          const ModelRequest& request, std::stop_token stop);

}  // namespace corvanta::cowork
