#include "Input/AgenticRunnerAdapter.h"

namespace corvanta {

Task<AgenticRunOutcome> WrenfoldAgenticRunner::runAgentic(AgenticRunRequest request) {
    AgenticRequest agentic;
    agentic.input = std::move(request.input);
    agentic.context = std::move(request.context);
    agentic.userStyle = std::move(request.userStyle);
    agentic.languageStyle = std::move(request.languageStyle);
    agentic.cloneSystemPrompt = std::move(request.cloneSystemPrompt);
    agentic.userVoice = std::move(request.userVoice);
    agentic.enhanceImagePrompt = request.enhanceImagePrompt;
    agentic.imageTriggers = std::move(request.imageTriggers);
    agentic.editTriggers = std::move(request.editTriggers);
    auto call = [service = service_, agentic = std::move(agentic)](std::stop_token stop) {
        AgenticRunResult result = service->runAgentic(agentic, stop);
        return AgenticRunOutcome{std::move(result.outputs), std::move(result.decisionObject)};
    };
    AgenticRunOutcome outcome = co_await onWorker(std::move(call));
    co_return outcome;
}

}  // namespace corvanta
