#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "Foundation/MainLoop.h"

namespace corvanta {

// A MainLoop for tests: nothing runs until the test says so, and time is virtual.
//
// Every job waits in one queue ordered by (due time, order of scheduling): a post() is due at the
// current virtual time, postAfter(d) at now() + d, so jobs due at the same instant run FIFO.
// Jobs run on the thread that calls advance(), runUntilIdle() or runUntil(); post(),
// postAfter() and cancel() may be called from any thread. An exception thrown by a job leaves
// through the call that ran it; the remaining jobs stay queued.
//
// Destroying the loop closes its link (see MainLoop::link) and drops every job still queued.
class ManualMainLoop final : public MainLoop {
public:
    ManualMainLoop();
    ~ManualMainLoop() override;

    void post(Job job) override;
    TimerId postAfter(std::chrono::milliseconds delay, Job job) override;
    void cancel(TimerId id) override;
    // Virtual time: starts at zero and moves only in advance().
    std::chrono::milliseconds now() const override;

    // Moves the clock forward by `duration`, running every job that falls due on the way in
    // time order, with now() equal to each job's due time while it runs. Jobs scheduled by
    // running jobs run too if they fall due within the window. Afterwards now() is the old
    // now() + duration.
    void advance(std::chrono::milliseconds duration);

    // Runs every job due now, including jobs those jobs post, without moving the clock.
    void runUntilIdle();

    // For results from other threads: runs due jobs until `done()` holds, waiting in real time
    // (at most `realTimeout`) for further posts and asking `done()` again every few milliseconds
    // (what it waits for may arrive without a post). Virtual time does not move.
    // Returns done().
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout);

    // Jobs waiting in the queue, due or not.
    std::size_t pendingCount() const;

private:
    using Key = std::pair<std::chrono::milliseconds, TimerId>;

    TimerId enqueue(std::chrono::milliseconds due, Job job);
    // Takes the earliest job due at or before `limit` (the current time when empty) and moves
    // the clock to its due time.
    std::optional<Job> takeDue(std::optional<std::chrono::milliseconds> limit);
    bool hasDueLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::chrono::milliseconds now_{0};
    TimerId nextId_ = 1;
    std::map<Key, Job> jobs_;
    std::unordered_map<TimerId, std::chrono::milliseconds> dueById_;
};

}  // namespace corvanta
