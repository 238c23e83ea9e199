#pragma once

// Holds a worker (or a service call on one) until the test opens it, whatever its stop token says.

#include <condition_variable>
#include <mutex>

namespace corvanta::testing {

class Gate {
public:
    // Called by the held thread: says it has arrived, then waits until the gate is open.
    void wait() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void waitEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_; });
    }
    bool entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

}  // namespace corvanta::testing
