#include "Foundation/ManualMainLoop.h"

#include <algorithm>
#include <stdexcept>

namespace corvanta {

using std::chrono::milliseconds;

ManualMainLoop::ManualMainLoop() = default;

ManualMainLoop::~ManualMainLoop() {
    closeLink();
    // Dropping a job may run destructors that call back into the loop (cancel, post): take the
    // jobs out first so the queue stays consistent, and repeat for anything posted meanwhile.
    std::unique_lock lock(mutex_);
    while (!jobs_.empty()) {
        auto dropped = std::move(jobs_);
        jobs_.clear();
        dueById_.clear();
        lock.unlock();
        dropped.clear();
        lock.lock();
    }
}

void ManualMainLoop::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        enqueue(now_, std::move(job));
    }
    posted_.notify_all();
}

MainLoop::TimerId ManualMainLoop::postAfter(milliseconds delay, Job job) {
    TimerId id;
    {
        std::lock_guard lock(mutex_);
        id = enqueue(now_ + std::max(delay, milliseconds(0)), std::move(job));
    }
    posted_.notify_all();
    return id;
}

void ManualMainLoop::cancel(TimerId id) {
    Job dropped;  // destroyed after the lock is released
    std::lock_guard lock(mutex_);
    const auto found = dueById_.find(id);
    if (found == dueById_.end()) return;
    const auto entry = jobs_.find(Key{found->second, id});
    dropped = std::move(entry->second);
    jobs_.erase(entry);
    dueById_.erase(found);
}

milliseconds ManualMainLoop::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualMainLoop::advance(milliseconds duration) {
    if (duration < milliseconds(0)) throw std::invalid_argument("ManualMainLoop cannot go back in time");
    milliseconds target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + duration;
    }
    while (auto job = takeDue(target)) (*job)();
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, target);
}

void ManualMainLoop::runUntilIdle() {
    while (auto job = takeDue(std::nullopt)) (*job)();
}

bool ManualMainLoop::runUntil(const std::function<bool()>& done, milliseconds realTimeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + realTimeout;
    // What `done` waits for may happen on another thread without posting anything here, so it is
    // asked again every few milliseconds, not only when a job arrives.
    constexpr milliseconds kLookAgain{2};
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        std::unique_lock lock(mutex_);
        posted_.wait_until(lock, std::min(deadline, Clock::now() + kLookAgain), [this] { return hasDueLocked(); });
    }
}

std::size_t ManualMainLoop::pendingCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

MainLoop::TimerId ManualMainLoop::enqueue(milliseconds due, Job job) {
    const TimerId id = nextId_++;
    jobs_.emplace(Key{due, id}, std::move(job));
    dueById_.emplace(id, due);
    return id;
}

std::optional<MainLoop::Job> ManualMainLoop::takeDue(std::optional<milliseconds> limit) {
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) return std::nullopt;
    const auto first = jobs_.begin();
    const milliseconds due = first->first.first;
    if (due > limit.value_or(now_)) return std::nullopt;
    now_ = std::max(now_, due);
    Job job = std::move(first->second);
    dueById_.erase(first->first.second);
    jobs_.erase(first);
    return job;
}

bool ManualMainLoop::hasDueLocked() const {
    return !jobs_.empty() && jobs_.begin()->first.first <= now_;
}

}  // namespace corvanta
