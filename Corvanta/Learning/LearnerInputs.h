#pragma once

#include <memory>
#include <string>

#include "Input/InputServices.h"
#include "Learning/AdaptiveCloneLearner.h"
#include "Learning/AdaptivePromptLearner.h"

namespace corvanta {

// The input state machine's learners: request texts go to the prompt learner, request and
// dictation texts with their source to the persona learner. Main loop only.
class LearnerInputs final : public InputLearners {
public:
    LearnerInputs(std::shared_ptr<AdaptivePromptLearner> prompt, std::shared_ptr<AdaptiveCloneLearner> clone)
        : prompt_(std::move(prompt)), clone_(std::move(clone)) {}

    void recordPromptInput(const std::string& text) override;
    void recordCloneInput(const std::string& text, Source source) override;

private:
    std::shared_ptr<AdaptivePromptLearner> prompt_;
    std::shared_ptr<AdaptiveCloneLearner> clone_;
};

}  // namespace corvanta
