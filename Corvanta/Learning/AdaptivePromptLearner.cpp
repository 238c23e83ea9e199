#include "Learning/AdaptivePromptLearner.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace corvanta {

namespace {

constexpr int kUpdateMaxTokens = 400;
constexpr float kUpdateTemperature = 0.2f;

class PromptEngine final : public SampleLearner {
public:
    PromptEngine(MainLoop& loop, Config config, std::shared_ptr<StorageManager> storage,
                 std::shared_ptr<const PollinationsService> gateway)
        : SampleLearner(loop, std::move(config)), storage_(std::move(storage)), gateway_(std::move(gateway)) {}

protected:
    UpdateWork prepareUpdate(std::vector<std::string> samples) override {
        if (!storage_->settings().enableLocalLearning) return {};
        ChatPrompt prompt;
        prompt.systemPrompt = AdaptivePromptLearner::updateSystemPrompt();
        prompt.prompt = AdaptivePromptLearner::buildUpdatePrompt(samples);
        prompt.maxTokens = kUpdateMaxTokens;
        prompt.temperature = kUpdateTemperature;
        return [gateway = gateway_, prompt = std::move(prompt)](std::stop_token stop) -> std::optional<LearnedUpdate> {
            const std::string reply = gateway->generateText(prompt, std::nullopt, true, std::move(stop));
            std::optional<std::string> learned = learning::normalizeLearnedPrompt(reply);
            if (!learned) return std::nullopt;
            return LearnedUpdate{std::move(*learned), {}};
        };
    }

    void store(const LearnedUpdate& update) override {
        const auto now = std::chrono::system_clock::now();
        storage_->updateSettings([&](AppSettings& s) {
            s.adaptiveSystemPrompt = update.systemPrompt;
            s.adaptiveSystemPromptUpdatedAt = now;
        });
        storage_->saveSettings();
    }

private:
    std::shared_ptr<StorageManager> storage_;
    std::shared_ptr<const PollinationsService> gateway_;
};

}  // namespace

AdaptivePromptLearner::AdaptivePromptLearner(Dependencies d)
    : LearnerOwner(std::make_shared<PromptEngine>(d.loop,
                                                  SampleLearner::Config{"AdaptivePrompt", "corvanta.adaptivePromptLearner",
                                                                        d.folder / kStateFileName, d.learningInterval,
                                                                        "system prompt"},
                                                  d.storageManager, d.pollinationsService),
                   *d.storageManager, &AppSettings::enableLocalLearning) {
    // The history loads in the background: seeding waits for it, once.
    const std::shared_ptr<HistoryManager> history = d.historyManager;
    if (!history) return;
    auto seeded = std::make_shared<bool>(false);
    history_ = history->subscribe([weak = weakEngine(), weakHistory = std::weak_ptr<HistoryManager>(history),
                                   seeded](const std::vector<HistoryEntry>& entries) {
        const auto learner = weak.lock();
        const auto historyManager = weakHistory.lock();
        if (*seeded || !learner || !historyManager || !historyManager->isLoaded()) return;
        *seeded = true;
        std::vector<std::string> texts;
        const auto count = std::min(entries.size(), static_cast<std::size_t>(learner->learningInterval()));
        for (std::size_t i = 0; i < count; ++i) texts.push_back(entries[i].inputText);
        learner->seed(std::move(texts));
    });
}

void AdaptivePromptLearner::recordInput(std::string text) { engine().record(std::move(text), LearningSource::hotkeyInput); }

const std::string& AdaptivePromptLearner::updateSystemPrompt() {
    static const std::string prompt =
        "You are a prompt engineer. Given recent user inputs, write a concise system prompt that makes an "
        "assistant sound like the user.\n"
        "Rules:\n"
        "- Output plain text only. No markdown, bullets, numbering, JSON, or code blocks.\n"
        "- Write the prompt in the same language as the samples.\n"
        "- Be specific about tone, formality, length, punctuation, emojis, and recurring phrasing.\n"
        "- Avoid generic advice like \"be helpful\"; focus on how to sound.\n"
        "- Do not mention the samples or the analysis.\n"
        "- Keep it under 120 words.";
    return prompt;
}

std::string AdaptivePromptLearner::buildUpdatePrompt(const std::vector<std::string>& samples) {
    std::string prompt = "Recent user inputs:";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        prompt += "\nInput " + std::to_string(i + 1) + ": " + samples[i];
    }
    prompt += "\nWrite the updated system prompt now.";
    return prompt;
}

}  // namespace corvanta
