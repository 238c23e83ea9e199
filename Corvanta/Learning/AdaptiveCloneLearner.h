#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Learning/CloneService.h"
#include "Learning/KnowledgeBase.h"
#include "Learning/LearningSamples.h"
#include "Learning/SampleLearner.h"
#include "Storage/StorageManager.h"

namespace corvanta {

// Keeps the active persona in step with how the user writes: the same samples and trigger as the
// prompt learner (without seeding from the history), each accepted sample also recorded with its
// source in profile_knowledge_base.json (the newest 500); every `learningInterval` samples the
// persona service creates a profile from them, or refines the active persona's, and the result is
// written into the active persona (a first one is created when there is none). Pending samples
// live in adaptive_clone_state.json. Gated by the setting enableProfileLearning.
//
// Main loop only; see SampleLearner for the threads behind it.
class AdaptiveCloneLearner : public LearnerOwner {
public:
    static constexpr const char* kStateFileName = "adaptive_clone_state.json";
    static constexpr const char* kKnowledgeBaseFileName = "profile_knowledge_base.json";

    struct Dependencies {
        MainLoop& loop;
        std::shared_ptr<StorageManager> storageManager;
        std::shared_ptr<const CloneService> cloneService;
        int learningInterval = 40;
        std::filesystem::path folder;  // the application-support folder
    };

    explicit AdaptiveCloneLearner(Dependencies dependencies);

    // Records a text with its source. Returns at once.
    void recordInput(std::string text, LearningSource source);

    // For tests: the knowledge base once the queue has caught up.
    KnowledgeBase knowledgeBase() const;

    // The trimmed persona texts of the settings; nothing when both are blank.
    static std::optional<CloneProfile> currentProfile(const AppSettings& settings);
};

}  // namespace corvanta
