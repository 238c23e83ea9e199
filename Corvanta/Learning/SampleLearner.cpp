#include "Learning/SampleLearner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "Foundation/Log.h"

namespace corvanta {

SampleLearner::SampleLearner(MainLoop& loop, Config config)
    : loop_(loop), config_(std::move(config)), learningInterval_(std::max(config_.learningInterval, 1)),
      stateFile_(config_.stateFile, config_.tag, "state") {
    queue_.emplace(config_.queueName);
}

SampleLearner::~SampleLearner() { queue_.reset(); }

std::size_t SampleLearner::maxPending() const {
    return static_cast<std::size_t>(learningInterval_) * static_cast<std::size_t>(kMaxPendingIntervals);
}

void SampleLearner::start() {
    onQueue([](SampleLearner& self) {
        std::error_code ignored;
        std::filesystem::create_directories(self.config_.stateFile.parent_path(), ignored);
        self.state_ = self.stateFile_.load<LearningState>(decodeLearningState).value_or(LearningState{});
        self.loadMore();
    });
}

void SampleLearner::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    queue_.reset();
}

void SampleLearner::onQueue(std::function<void(SampleLearner&)> job) {
    if (shutDown_) return;
    queue_->async([weak = weak_from_this(), job = std::move(job)] {
        if (const auto self = weak.lock()) job(*self);
    });
}

void SampleLearner::record(std::string text, LearningSource source) {
    onQueue([text = std::move(text), source](SampleLearner& self) {
        if (!self.enabled()) return;
        std::optional<std::string> sample = learning::normalizeSample(text);
        if (!sample) return;
        self.appendPending(*sample);
        self.accepted(*sample, source);
        self.saveState();
        self.updateIfNeeded();
    });
}

void SampleLearner::scheduleUpdateIfNeeded() {
    onQueue([](SampleLearner& self) { self.updateIfNeeded(); });
}

void SampleLearner::seed(std::vector<std::string> texts) {
    onQueue([texts = std::move(texts)](SampleLearner& self) {
        if (!self.enabled() || !self.state_.pendingInputs.empty()) return;
        std::vector<std::string> samples;
        for (const std::string& text : texts) {
            if (std::optional<std::string> sample = learning::normalizeSample(text)) samples.push_back(std::move(*sample));
        }
        if (samples.empty()) return;
        self.state_.pendingInputs = std::move(samples);
        self.saveState();
    });
}

LearningState SampleLearner::state() {
    if (shutDown_) return {};
    return queue_->sync([this] { return state_; });
}

void SampleLearner::withQueue(const std::function<void()>& job) {
    if (shutDown_) return;
    queue_->sync([&job] { job(); });
}

bool SampleLearner::isUpdating() {
    if (shutDown_) return false;
    return queue_->sync([this] { return isUpdating_; });
}

void SampleLearner::appendPending(std::string sample) {
    std::vector<std::string>& pending = state_.pendingInputs;
    pending.push_back(std::move(sample));
    if (pending.size() > maxPending()) {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pending.size() - maxPending()));
    }
}

void SampleLearner::updateIfNeeded() {
    const auto interval = static_cast<std::size_t>(learningInterval_);
    if (!enabled() || isUpdating_ || state_.pendingInputs.size() < interval) return;
    isUpdating_ = true;
    std::vector<std::string> samples(state_.pendingInputs.begin(),
                                     state_.pendingInputs.begin() + static_cast<std::ptrdiff_t>(interval));
    loop_.link()->post([weak = weak_from_this(), samples = std::move(samples)]() mutable {
        if (const auto self = weak.lock()) spawn(self->loop_, runUpdate(weak, std::move(samples)));
    });
}

Task<void> SampleLearner::runUpdate(std::weak_ptr<SampleLearner> weak, std::vector<std::string> samples) {
    UpdateWork work;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        work = self->prepareUpdate(std::move(samples));
        if (!work) {
            self->onQueue([](SampleLearner& learner) { learner.finishUpdateWithoutChange(); });
            co_return;
        }
    }
    std::optional<LearnedUpdate> learned;
    std::optional<std::string> failure;
    try {
        learned = co_await onWorker(std::move(work));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    const auto self = weak.lock();
    if (!self) co_return;
    if (failure) log(self->tag(), "Failed to update " + self->config_.updateFailure + ": " + *failure);
    if (!learned) {
        self->onQueue([](SampleLearner& learner) { learner.finishUpdateWithoutChange(); });
    } else {
        self->onQueue([update = std::move(*learned)](SampleLearner& learner) { learner.applyUpdate(update); });
    }
}

void SampleLearner::applyUpdate(LearnedUpdate update) {
    loop_.link()->post([weak = weak_from_this(), update = std::move(update)] {
        if (const auto self = weak.lock()) self->store(update);
    });
    std::vector<std::string>& pending = state_.pendingInputs;
    const std::size_t consumed = std::min(pending.size(), static_cast<std::size_t>(learningInterval_));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(consumed));
    state_.lastUpdatedAt = std::chrono::system_clock::now();
    isUpdating_ = false;
    saveState();
    updateIfNeeded();
}

void SampleLearner::finishUpdateWithoutChange() {
    isUpdating_ = false;
    saveState();
}

void SampleLearner::saveState() { stateFile_.save(encodeLearningState(state_)); }

// ---- LearnerOwner ----

LearnerOwner::LearnerOwner(std::shared_ptr<SampleLearner> engine, StorageManager& storage, bool AppSettings::*gate)
    : engine_(std::move(engine)) {
    gate_ = storage.subscribeSettings([weak = weakEngine(), gate](const AppSettings& settings) {
        if (const auto learner = weak.lock()) learner->setEnabled(settings.*gate);
    });
    engine_->start();
}

LearnerOwner::~LearnerOwner() {
    gate_.reset();
    engine_->shutDown();
}

}  // namespace corvanta
