#pragma once

// The limiter that lets at most 8 Vodiro runs proceed at once, from all callers together, and
// admits waiting runs strictly in arrival order.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace corvanta::cowork {

// A first-in-first-out counting semaphore for blocking callers on worker threads. A slot released
// while someone waits passes straight to the first waiter; `available` never exceeds the maximum.
// Thread-safe.
class TaskLimiter {
public:
    explicit TaskLimiter(int maxConcurrent);

    // The one limiter every run uses (8 slots), made on first use.
    static TaskLimiter& shared();

    // Blocks until the caller holds a slot. Never fails and has no time-out; a waiter is not
    // removed by cancellation of its run.
    void acquire();
    // Gives one slot back, or hands it to the first waiter. A release with nothing held leaves
    // `available` at the maximum.
    void release();

    int available() const;
    std::size_t waitingCount() const;

    // Holds one slot from construction to destruction, so that every way out of a run returns it
    // exactly once.
    class Slot {
    public:
        explicit Slot(TaskLimiter& limiter) : limiter_(&limiter) { limiter_->acquire(); }
        ~Slot() { limiter_->release(); }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        TaskLimiter* limiter_;
    };

private:
    const int maxConcurrent_;
    mutable std::mutex mutex_;
    std::condition_variable granted_;
    int available_;
    // Tickets of the waiting callers in arrival order; a ticket leaves the queue when its caller
    // is handed a slot.
    std::deque<std::uint64_t> waiters_;
    std::uint64_t nextTicket_ = 0;
    // The tickets handed a slot whose callers have not woken yet.
    std::deque<std::uint64_t> grantedTickets_;
};

}  // namespace corvanta::cowork
