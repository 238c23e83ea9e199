#include "Learning/AdaptiveCloneLearner.h"

#include <chrono>
#include <utility>

#include "Foundation/Text.h"

namespace corvanta {

namespace {

class CloneEngine final : public SampleLearner {
public:
    CloneEngine(MainLoop& loop, Config config, std::filesystem::path knowledgeBaseFile,
                std::shared_ptr<StorageManager> storage, std::shared_ptr<const CloneService> clone)
        : SampleLearner(loop, std::move(config)), knowledgeFile_(std::move(knowledgeBaseFile), tag(), "knowledge base"),
          storage_(std::move(storage)), clone_(std::move(clone)) {}

    KnowledgeBase knowledgeBase() {
        KnowledgeBase copy;
        withQueue([&] { copy = knowledgeBase_; });
        return copy;
    }

protected:
    UpdateWork prepareUpdate(std::vector<std::string> samples) override {
        const AppSettings& settings = storage_->settings();
        if (!settings.enableProfileLearning) return {};
        std::string joined;
        for (const std::string& sample : samples) {
            if (!joined.empty()) joined += '\n';
            joined += sample;
        }
        return [clone = clone_, joined = std::move(joined), existing = AdaptiveCloneLearner::currentProfile(settings)](
                   std::stop_token stop) -> std::optional<LearnedUpdate> {
            CloneProfile profile = clone->buildCloneProfile(joined, true, existing, std::move(stop));
            return LearnedUpdate{std::move(profile.systemPrompt), std::move(profile.languageStyle)};
        };
    }

    void store(const LearnedUpdate& update) override {
        storage_->updateActiveCloneRole(update.systemPrompt, update.languageStyle, std::chrono::system_clock::now());
    }

    void loadMore() override {
        knowledgeBase_ = knowledgeFile_.load<KnowledgeBase>(decodeKnowledgeBase).value_or(KnowledgeBase{});
    }

    void accepted(const std::string& sample, LearningSource source) override {
        knowledgeBase_.append(sample, source, std::chrono::system_clock::now());
        knowledgeFile_.save(encodeKnowledgeBase(knowledgeBase_));
    }

private:
    LearningFile knowledgeFile_;
    KnowledgeBase knowledgeBase_;  // queue only
    std::shared_ptr<StorageManager> storage_;
    std::shared_ptr<const CloneService> clone_;
};

}  // namespace

AdaptiveCloneLearner::AdaptiveCloneLearner(Dependencies d)
    : LearnerOwner(std::make_shared<CloneEngine>(d.loop,
                                                 SampleLearner::Config{"AdaptiveClone", "corvanta.adaptiveCloneLearner",
                                                                       d.folder / kStateFileName, d.learningInterval,
                                                                       "clone profile"},
                                                 d.folder / kKnowledgeBaseFileName, d.storageManager, d.cloneService),
                   *d.storageManager, &AppSettings::enableProfileLearning) {}

void AdaptiveCloneLearner::recordInput(std::string text, LearningSource source) {
    engine().record(std::move(text), source);
}

KnowledgeBase AdaptiveCloneLearner::knowledgeBase() const { return static_cast<CloneEngine&>(engine()).knowledgeBase(); }

std::optional<CloneProfile> AdaptiveCloneLearner::currentProfile(const AppSettings& settings) {
    CloneProfile profile{text::trimmed(settings.cloneSystemPrompt), text::trimmed(settings.cloneLanguageStyle)};
    if (profile.systemPrompt.empty() && profile.languageStyle.empty()) return std::nullopt;
    return profile;
}

}  // namespace corvanta
