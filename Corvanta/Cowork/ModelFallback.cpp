#include "Cowork/ModelFallback.h"

#include "Cowork/CoworkShared.h"
#include "Cowork/TaskIntents.h"
#include "Foundation/Task.h"
#include "Providers/PollinationsService.h"

#include <exception>

namespace corvanta::cowork {

namespace {

constexpr int kAttemptsPerModel = 1 + kMaxModelRetryCount;

std::string requestOnce(const PollinationsService& gateway, PollinationsModel model, const ModelRequest& request,
                        const std::optional<std::string>& image, const std::stop_token& stop) {
    const ChatPrompt prompt{request.systemPrompt, request.prompt, request.maxTokens, request.temperature};
    return gateway.requestText(model, prompt, image, request.jsonMode, stop);
}

}  // namespace

std::string generateWithModelFallback(const PollinationsService& gateway, const CoworkModels& models,
                                      const ModelRequest& request, std::stop_token stop) {
    const bool hasImage = request.imageData.has_value();
    const std::vector<PollinationsModel>& list = hasImage ? models.vision : models.text;
    if (list.empty()) throw CoworkError(CoworkError::Kind::outputUnavailable);

    std::exception_ptr lastError;
    for (const PollinationsModel model : list) {
        for (int attempt = 0; attempt < kAttemptsPerModel; ++attempt) {
            try {
                std::string reply = requestOnce(gateway, model, request, request.imageData, stop);
                if (hasImage && replyIgnoresImage(reply)) {
                    lastError = std::make_exception_ptr(CoworkError(CoworkError::Kind::unsupportedImageInput));
                    break;
                }
                return reply;
            } catch (const std::exception&) {
                if (stop.stop_requested()) throw CancellationError();
                lastError = std::current_exception();
            }
        }
    }
    if (lastError) std::rethrow_exception(lastError);
    throw CoworkError(CoworkError::Kind::outputUnavailable);
}

std::optional<std::string> firstTextReply(const PollinationsService& gateway, const CoworkModels& models,
                                          const ModelRequest& request, std::stop_token stop) {
    for (const PollinationsModel model : models.text) {
        for (int attempt = 0; attempt < kAttemptsPerModel; ++attempt) {
            if (stop.stop_requested()) return std::nullopt;
            try {
                return requestOnce(gateway, model, request, std::nullopt, stop);
            } catch (const std::exception&) {
                // The next attempt or model follows; errors are dropped.
            }
        }
    }
    return std::nullopt;
}

}  // namespace corvanta::cowork
