#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "Foundation/MainLoop.h"

namespace corvanta {

// One background thread that runs jobs one at a time, in the order they were queued.
//
// async() and sync() may be called from any thread except the queue's own (sync() from a job
// would wait for itself and throws std::logic_error instead). An exception escaping an async
// job is logged under the queue's name and the queue carries on.
//
// Destruction drains: it waits until every job queued so far (and any job those jobs queue)
// has run, then joins the thread. Nothing may be queued from other threads once destruction
// has begun.
class SerialQueue {
public:
    using Job = std::function<void()>;

    explicit SerialQueue(std::string name = "SerialQueue");
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Job job);

    // Runs `fn` on the queue after the jobs queued before it and waits for it; returns its
    // result or rethrows its exception.
    template <class F>
    std::invoke_result_t<F&> sync(F fn);

    // True when called from one of this queue's jobs.
    bool isCurrentThread() const noexcept;

private:
    void run();

    const std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

template <class F>
std::invoke_result_t<F&> SerialQueue::sync(F fn) {
    if (isCurrentThread()) throw std::logic_error(name_ + ": sync() called from the queue's own thread");
    using R = std::invoke_result_t<F&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto result = task->get_future();
    async([task] { (*task)(); });
    return result.get();
}

// Coalesces bursts of work into one run on a SerialQueue: each schedule() replaces the pending
// job and restarts the delay, measured on the MainLoop's clock; when the delay passes without a
// new schedule(), the last job is handed to the queue. Stores use it for their debounced saves.
//
// Loop thread only. The loop and the queue must outlive the debouncer. Destruction flushes, so
// a scheduled job is never lost.
class Debouncer {
public:
    Debouncer(MainLoop& loop, SerialQueue& queue, std::chrono::milliseconds delay);
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    void schedule(SerialQueue::Job job);

    // Cancels the timer and runs the pending job (if any) on the queue at once, waiting for it
    // and for every job queued before it - including an earlier save still in flight. Rethrows
    // the job's exception. Used at termination.
    void flush();

    bool hasPending() const noexcept { return static_cast<bool>(pending_); }

private:
    void fire();
    void cancelTimer();

    MainLoop& loop_;
    SerialQueue& queue_;
    const std::chrono::milliseconds delay_;
    SerialQueue::Job pending_;
    std::optional<MainLoop::TimerId> timer_;
};

}  // namespace corvanta
