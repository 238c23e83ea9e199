#pragma once

// Every worker thread the application starts, known by name until it has ended.
//
// A task's worker (onWorker), a reaper waiting for a started program, the accessibility runtime:
// each runs through a registry, which outlives them all. The shared registry lives as long as the
// process. At quit the application asks every running worker to stop and waits for them, with a
// bound, before Qt is torn down:
//
//   const std::vector<std::string> left = WorkerRegistry::shared().stopAll(std::chrono::seconds(3));
//   for (const std::string& name : left) log("App", "still running at exit: " + name);
//
// Test fixtures wait the same way (waitForAll) so that no worker outlives the test that started it.
//
// A worker's stop token fires when the token it was started with fires, or at stopAll(). Work that
// cannot stop mid-way finishes; whoever awaits its result has been told to drop it.
//
// A child made by fork() has only the thread that forked: the shared registry forgets there every
// worker it listed, so that the child starts and reaps workers of its own as any process does.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvanta {

class WorkerRegistry {
public:
    WorkerRegistry() = default;
    // Asks every worker to stop and joins them all (a registry of a test or a component; the
    // shared one is never destroyed).
    ~WorkerRegistry();
    WorkerRegistry(const WorkerRegistry&) = delete;
    WorkerRegistry& operator=(const WorkerRegistry&) = delete;

    // The registry of the process: never destroyed, so workers may end after main() returns.
    static WorkerRegistry& shared();

    // Runs `work(stop_token)` on a new thread, listed under `name` until `work` has returned and
    // what it captured is destroyed. Its token fires when `stop` fires or at stopAll(); after
    // stopAll() it fires at once. An exception leaving `work` is logged. Throws std::system_error
    // when no thread can be started.
    template <class F>
    void start(std::string name, std::stop_token stop, F&& work) {
        launch(std::move(name), std::move(stop), false, std::forward<F>(work));
    }

    // As start(), for a service thread that runs until it is asked to stop: stopAll() stops and
    // waits for it, waitForAll() does not wait for it.
    template <class F>
    void startService(std::string name, std::stop_token stop, F&& work) {
        launch(std::move(name), std::move(stop), true, std::forward<F>(work));
    }

    // The names of the workers and services running now, oldest first.
    std::vector<std::string> running() const;

    // Waits until no worker runs (services aside), at most `bound`; returns the names of the
    // workers still running.
    std::vector<std::string> waitForAll(std::chrono::milliseconds bound);

    // Asks every running worker and service, and every one started from now on, to stop; waits
    // until none runs, at most `bound`; returns the names of those still running.
    std::vector<std::string> stopAll(std::chrono::milliseconds bound);

private:
    struct Entry {
        std::string name;
        bool service = false;
        std::stop_source source;
        std::optional<std::stop_callback<std::function<void()>>> follow;  // the caller's token
        std::thread thread;
        bool ended = false;
    };

    template <class F>
    void launch(std::string name, std::stop_token stop, bool service, F&& work) {
        static_assert(std::is_invocable_v<std::decay_t<F>&, std::stop_token>, "work takes a std::stop_token");
        Entry& entry = add(std::move(name), std::move(stop), service);
        try {
            std::thread thread([this, &entry, work = std::decay_t<F>(std::forward<F>(work))]() mutable {
                run(entry, [&work](std::stop_token token) {
                    auto owned = std::move(work);  // its captures die before the worker counts as ended
                    owned(std::move(token));
                });
            });
            adopt(entry, std::move(thread));
        } catch (...) {
            discard(entry);
            throw;
        }
    }

    Entry& add(std::string name, std::stop_token stop, bool service);
    void adopt(Entry& entry, std::thread thread);
    void discard(Entry& entry);
    void requestStopAll();
    // Waits until every listed entry (services too when `services`) has ended, at most `bound`;
    // joins the ended ones; returns the names of those still running.
    std::vector<std::string> waitUntilEnded(std::chrono::milliseconds bound, bool services);
    void run(Entry& entry, const std::function<void(std::stop_token)>& body) noexcept;
    // Joins the threads of ended workers and forgets them.
    void reapEnded();
    // In a child made by fork(), whose only thread is the one that forked: forgets every listed
    // worker without joining or detaching its thread (the child has none of them), and gives the
    // registry a fresh lock and condition, which the parent's threads may have held or waited on.
    void forgetWorkersAfterFork();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Entry> entries_;  // stable addresses: a worker refers to its own entry
    // In a child made by fork(): the workers listed when it forked, whose threads it lacks; kept,
    // never destroyed (that would end a joinable thread's handle).
    std::list<Entry> forgotten_;
    bool stopping_ = false;
};

}  // namespace corvanta
