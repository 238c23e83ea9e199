#include "Cowork/TaskLimiter.h"

#include "Cowork/CoworkShared.h"

#include <algorithm>

namespace corvanta::cowork {

TaskLimiter::TaskLimiter(int maxConcurrent) : maxConcurrent_(maxConcurrent), available_(maxConcurrent) {}

TaskLimiter& TaskLimiter::shared() {
    static TaskLimiter limiter(kMaxConcurrentRuns);
    return limiter;
}

void TaskLimiter::acquire() {
    std::unique_lock lock(mutex_);
    if (available_ > 0) {
        --available_;
        return;
    }
    const std::uint64_t ticket = nextTicket_++;
    waiters_.push_back(ticket);
    granted_.wait(lock, [&] {
        return std::find(grantedTickets_.begin(), grantedTickets_.end(), ticket) != grantedTickets_.end();
    });
    grantedTickets_.erase(std::find(grantedTickets_.begin(), grantedTickets_.end(), ticket));
}

void TaskLimiter::release() {
    {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) {
            available_ = std::min(available_ + 1, maxConcurrent_);
            return;
        }
        grantedTickets_.push_back(waiters_.front());
        waiters_.pop_front();
    }
    granted_.notify_all();
}

int TaskLimiter::available() const {
    std::lock_guard lock(mutex_);
    return available_;
}

std::size_t TaskLimiter::waitingCount() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

}  // namespace corvanta::cowork
