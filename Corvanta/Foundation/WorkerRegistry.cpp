#include "Foundation/WorkerRegistry.h"

#include <exception>
#include <memory>

#include <pthread.h>

#include "Foundation/Log.h"

namespace corvanta {

WorkerRegistry::~WorkerRegistry() {
    requestStopAll();
    std::list<Entry> all;
    // A worker still being adopted holds no thread yet: wait until each has one.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] {
        for (const Entry& entry : entries_) {
            if (!entry.thread.joinable()) return false;
        }
        return true;
    });
    all.splice(all.end(), entries_);
    lock.unlock();
    for (Entry& entry : all) entry.thread.join();
}

WorkerRegistry& WorkerRegistry::shared() {
    static WorkerRegistry* const registry = new WorkerRegistry();
    // A fork waits until no thread is changing the list, so that the child gets it whole.
    [[maybe_unused]] static const int forkHandlers = ::pthread_atfork(
        [] { registry->mutex_.lock(); }, [] { registry->mutex_.unlock(); },
        [] { registry->forgetWorkersAfterFork(); });
    return *registry;
}

void WorkerRegistry::forgetWorkersAfterFork() {
    forgotten_.splice(forgotten_.end(), entries_);
    // Locked by the fork's preparation in the parent, perhaps waited on by its other threads.
    std::construct_at(&mutex_);
    std::construct_at(&changed_);
}

WorkerRegistry::Entry& WorkerRegistry::add(std::string name, std::stop_token stop, bool service) {
    reapEnded();
    std::lock_guard lock(mutex_);
    Entry& entry = entries_.emplace_back();
    entry.name = std::move(name);
    entry.service = service;
    if (stopping_) {
        entry.source.request_stop();
    } else if (stop.stop_possible()) {
        entry.follow.emplace(std::move(stop), [source = entry.source]() mutable { source.request_stop(); });
    }
    return entry;
}

void WorkerRegistry::adopt(Entry& entry, std::thread thread) {
    std::lock_guard lock(mutex_);
    entry.thread = std::move(thread);
    changed_.notify_all();
}

void WorkerRegistry::discard(Entry& entry) {
    std::lock_guard lock(mutex_);
    entries_.remove_if([&entry](const Entry& listed) { return &listed == &entry; });
    changed_.notify_all();
}

void WorkerRegistry::run(Entry& entry, const std::function<void(std::stop_token)>& body) noexcept {
    try {
        body(entry.source.get_token());
    } catch (const std::exception& error) {
        log("Worker", entry.name + " failed: " + error.what());
    } catch (...) {
        log("Worker", entry.name + " failed");
    }
    std::lock_guard lock(mutex_);
    entry.ended = true;
    changed_.notify_all();
}

void WorkerRegistry::reapEnded() {
    std::list<Entry> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            const auto next = std::next(it);
            if (it->ended && it->thread.joinable()) ended.splice(ended.end(), entries_, it);
            it = next;
        }
    }
    for (Entry& entry : ended) entry.thread.join();
}

std::vector<std::string> WorkerRegistry::running() const {
    std::vector<std::string> names;
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        if (!entry.ended) names.push_back(entry.name);
    }
    return names;
}

std::vector<std::string> WorkerRegistry::waitUntilEnded(std::chrono::milliseconds bound, bool services) {
    const auto counts = [services](const Entry& entry) { return services || !entry.service; };
    std::vector<std::string> left;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, bound, [&] {
            for (const Entry& entry : entries_) {
                if (counts(entry) && (!entry.ended || !entry.thread.joinable())) return false;
            }
            return true;
        });
        for (const Entry& entry : entries_) {
            if (counts(entry) && !entry.ended) left.push_back(entry.name);
        }
    }
    reapEnded();
    return left;
}

std::vector<std::string> WorkerRegistry::waitForAll(std::chrono::milliseconds bound) {
    return waitUntilEnded(bound, false);
}

void WorkerRegistry::requestStopAll() {
    std::vector<std::stop_source> sources;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const Entry& entry : entries_) sources.push_back(entry.source);
    }
    // Outside the lock: a worker's stop callbacks may start or look up workers.
    for (std::stop_source& source : sources) source.request_stop();
}

std::vector<std::string> WorkerRegistry::stopAll(std::chrono::milliseconds bound) {
    requestStopAll();
    return waitUntilEnded(bound, true);
}

}  // namespace corvanta
