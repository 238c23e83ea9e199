#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Learning/LearningSamples.h"
#include "Learning/SampleLearner.h"
#include "Providers/PollinationsService.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"

namespace corvanta {

// Learns how the user sounds: every `learningInterval` requests (40 in the application) a model
// writes a short system prompt from the oldest pending samples, stored as the settings'
// adaptiveSystemPrompt with its date. Pending samples live in adaptive_prompt_state.json in the
// application-support folder. Once the history has loaded, an empty pending list is seeded once
// from its newest request texts. Everything is gated by the setting enableLocalLearning.
//
// Main loop only; see SampleLearner for the threads behind it.
class AdaptivePromptLearner : public LearnerOwner {
public:
    static constexpr const char* kStateFileName = "adaptive_prompt_state.json";

    struct Dependencies {
        MainLoop& loop;
        std::shared_ptr<StorageManager> storageManager;
        std::shared_ptr<const PollinationsService> pollinationsService;
        std::shared_ptr<HistoryManager> historyManager;  // may be null: nothing is seeded
        int learningInterval = 40;
        // Where the state file lives (the application-support folder).
        std::filesystem::path folder;
    };

    explicit AdaptivePromptLearner(Dependencies dependencies);

    // Records a processed request's text. Returns at once.
    void recordInput(std::string text);

    // The instructions of the update request, and its text for the samples.
    static const std::string& updateSystemPrompt();
    static std::string buildUpdatePrompt(const std::vector<std::string>& samples);

private:
    Subscription history_;
};

}  // namespace corvanta
