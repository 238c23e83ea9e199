#include "Notch/NotchAssistantGateway.h"

#include "AI/PromptBuilder.h"
#include "AI/ReplyCleanup.h"
#include "AI/WrenfoldAIService.h"
#include "Providers/ChatPayload.h"
#include "Providers/PollinationsService.h"
#include "Providers/PromptOptimizers.h"
#include "Storage/HistoryManager.h"

namespace corvanta {

namespace {

constexpr int kBackgroundSide = 1024;
constexpr std::string_view kBackgroundQuality = "hd";

}  // namespace

NotchAssistantServices makeNotchAssistantServices(std::shared_ptr<WrenfoldAIService> ai,
                                                  std::shared_ptr<PollinationsService> gateway,
                                                  std::shared_ptr<HistoryManager> history) {
    NotchAssistantServices services;
    services.generate = [ai](const GenerationRequest& request, std::stop_token stop) {
        return ai->generate(request, stop);
    };
    services.searchWeb = [ai](const std::string& query, int limit, std::stop_token stop) {
        return ai->searchWeb(query, limit, stop);
    };
    services.optimizeImagePrompt = [gateway](const std::string& request, std::stop_token stop) {
        return optimizeImagePrompt(promptOptimizer(*gateway, stop), request, true);
    };
    services.generateImage = [gateway](const std::string& prompt, std::stop_token stop) {
        return gateway->generateImage(prompt, kBackgroundSide, kBackgroundSide, std::nullopt, false, kBackgroundQuality,
                                      stop);
    };
    services.textImageReply = [gateway](const std::string& prompt,
                                        std::stop_token stop) -> std::optional<std::string> {
        ChatPrompt chat;
        chat.systemPrompt = buildSystemPrompt(std::nullopt, PersonaOptions{}, false);
        chat.prompt = prompt;
        chat.maxTokens = 2000;
        chat.temperature = 0.7f;
        const std::string reply = gateway->generateText(chat, std::nullopt, true, stop);
        if (auto imagePrompt = unwrapToolCallReply(reply)) {
            return gateway->generateImage(*imagePrompt, kBackgroundSide, kBackgroundSide, std::nullopt, false,
                                          kBackgroundQuality, stop);
        }
        return std::nullopt;
    };
    services.styleSummary = [history](int limit) { return history->styleSummary(limit); };
    return services;
}

}  // namespace corvanta
