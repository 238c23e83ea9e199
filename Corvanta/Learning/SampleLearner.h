#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Task.h"
#include "Learning/LearningFile.h"
#include "Learning/LearningSamples.h"
#include "Storage/StorageManager.h"

namespace corvanta {

// What an update learned: a system prompt and, for a persona, its language style.
struct LearnedUpdate {
    std::string systemPrompt;
    std::string languageStyle;
};

// The machinery both learners share. Samples are recorded on the learner's serial queue and kept
// in its state file; once `learningInterval` samples are pending (and the learner's gate is on
// and no update is in flight), the oldest `learningInterval` samples go to an update: a task on
// the main loop that runs the learner's blocking model work on a worker. A successful update
// stores its result on the main loop and consumes those samples; a failed one keeps them, so the
// next sample or the next scheduleUpdateIfNeeded() retries with the same ones.
//
// Threads: the state, the in-flight flag and the learner's files are touched only on the queue
// (after construction); the gate is an atomic Boolean the owner keeps current from the main
// loop; model work runs on a worker with a copy of the samples; everything queued or posted holds
// the learner weakly. The public calls belong to the main loop. The owner calls shutDown() before
// letting go, so the queue is drained on the main loop and the learner is never destroyed on it.
class SampleLearner : public std::enable_shared_from_this<SampleLearner> {
public:
    struct Config {
        std::string tag;        // diagnostics tag, e.g. "AdaptivePrompt"
        std::string queueName;  // e.g. "corvanta.adaptivePromptLearner"
        std::filesystem::path stateFile;
        int learningInterval = 40;  // raised to 1 when below
        // "Failed to update <updateFailure>: ..." when the model work fails.
        std::string updateFailure;
    };

    // Pending samples beyond this many intervals drop the oldest, so a long spell without a
    // working model cannot grow the state file without bound.
    static constexpr int kMaxPendingIntervals = 10;

    virtual ~SampleLearner();
    SampleLearner(const SampleLearner&) = delete;
    SampleLearner& operator=(const SampleLearner&) = delete;

    // Queues the loading of the learner's files; call once, right after construction.
    void start();
    // Drains and stops the queue; nothing runs on it afterwards. Idempotent.
    void shutDown();

    void setEnabled(bool enabled) { enabled_.store(enabled); }
    bool enabled() const { return enabled_.load(); }
    int learningInterval() const { return learningInterval_; }
    std::size_t maxPending() const;

    // Records the text as a sample (when the gate is on and it normalises) and checks for an
    // update. Returns at once.
    void record(std::string text, LearningSource source);
    // Checks for an update on the queue. Returns at once.
    void scheduleUpdateIfNeeded();
    // Replaces an empty pending list by the accepted samples of `texts` (in their order) and
    // saves; does nothing while samples are pending or the gate is off.
    void seed(std::vector<std::string> texts);

    // For tests and diagnostics: waits for the queue and returns a copy.
    LearningState state();
    bool isUpdating();

protected:
    SampleLearner(MainLoop& loop, Config config);

    MainLoop& loop() const { return loop_; }
    // Runs the job on the queue and waits for it (nothing after shutDown()). Main loop only.
    void withQueue(const std::function<void()>& job);
    const std::string& tag() const { return config_.tag; }

    // Main loop: the model work for the samples, run on a worker with the task's stop token; it
    // returns what was learned, or nothing when nothing changes, and throws on failure. No work
    // (an empty function) ends the update without change (the gate went off meanwhile).
    using UpdateWork = std::function<std::optional<LearnedUpdate>(std::stop_token)>;
    virtual UpdateWork prepareUpdate(std::vector<std::string> samples) = 0;
    // Main loop: stores what an update learned.
    virtual void store(const LearnedUpdate& update) = 0;
    // Queue: loads the learner's other files.
    virtual void loadMore() {}
    // Queue: an accepted sample, after it joined the pending list and before the state is saved.
    virtual void accepted(const std::string& sample, LearningSource source) {
        (void)sample;
        (void)source;
    }

private:
    static Task<void> runUpdate(std::weak_ptr<SampleLearner> weak, std::vector<std::string> samples);

    // Queue only.
    void appendPending(std::string sample);
    void updateIfNeeded();
    void applyUpdate(LearnedUpdate update);
    void finishUpdateWithoutChange();
    void saveState();
    // Main loop: queues the job unless shut down; the job runs only while the learner exists.
    void onQueue(std::function<void(SampleLearner&)> job);

    MainLoop& loop_;
    const Config config_;
    const int learningInterval_;
    std::atomic<bool> enabled_{false};

    // Queue only after start().
    LearningFile stateFile_;
    LearningState state_;
    bool isUpdating_ = false;

    bool shutDown_ = false;           // main loop only
    std::optional<SerialQueue> queue_;  // last: drained before the rest goes away
};

// The owning side of a learner, the base of the learners' public classes: keeps the learner's gate
// equal to its setting and shuts the learner down when it goes. Main loop only.
class LearnerOwner {
public:
    LearnerOwner(const LearnerOwner&) = delete;
    LearnerOwner& operator=(const LearnerOwner&) = delete;

    // Starts an update when enough samples are pending. Returns at once.
    void scheduleUpdateIfNeeded() { engine_->scheduleUpdateIfNeeded(); }
    int learningInterval() const { return engine_->learningInterval(); }
    // For tests: the state once the queue has caught up.
    LearningState state() const { return engine_->state(); }
    bool isUpdating() const { return engine_->isUpdating(); }

protected:
    // Starts the learner once its gate follows `gate` of the settings.
    LearnerOwner(std::shared_ptr<SampleLearner> engine, StorageManager& storage, bool AppSettings::*gate);
    // Waits for the learner's queue to finish what it was given.
    ~LearnerOwner();

    SampleLearner& engine() const { return *engine_; }
    std::weak_ptr<SampleLearner> weakEngine() const { return engine_; }

private:
    std::shared_ptr<SampleLearner> engine_;
    Subscription gate_;
};

}  // namespace corvanta
