#pragma once

#include <memory>

#include "AI/WrenfoldAIService.h"
#include "Input/InputServices.h"

namespace corvanta {

// Runs WrenfoldAIService::runAgentic on a worker thread; cancelling the awaiting task stops the
// run's model requests.
class WrenfoldAgenticRunner final : public AgenticRunner {
public:
    explicit WrenfoldAgenticRunner(std::shared_ptr<const WrenfoldAIService> service) : service_(std::move(service)) {}

    Task<AgenticRunOutcome> runAgentic(AgenticRunRequest request) override;

private:
    std::shared_ptr<const WrenfoldAIService> service_;
};

}  // namespace corvanta
