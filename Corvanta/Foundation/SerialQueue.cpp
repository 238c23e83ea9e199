#include "Foundation/SerialQueue.h"

#include <exception>
#include <utility>

#include "Foundation/Log.h"

namespace corvanta {

namespace {
std::string describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}
}  // namespace

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::async(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool SerialQueue::isCurrentThread() const noexcept { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping and drained
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (...) {
            log(name_, "background job failed: " + describeCurrentException());
        }
    }
}

// --- Debouncer ---

Debouncer::Debouncer(MainLoop& loop, SerialQueue& queue, std::chrono::milliseconds delay)
    : loop_(loop), queue_(queue), delay_(delay) {}

Debouncer::~Debouncer() {
    try {
        flush();
    } catch (...) {
        log("Debouncer", "final flush failed: " + describeCurrentException());
    }
}

void Debouncer::schedule(SerialQueue::Job job) {
    pending_ = std::move(job);
    cancelTimer();
    timer_ = loop_.postAfter(delay_, [this] {
        timer_.reset();
        fire();
    });
}

void Debouncer::flush() {
    cancelTimer();
    auto job = std::exchange(pending_, nullptr);
    queue_.sync([&job] {
        if (job) job();
    });
}

void Debouncer::fire() {
    if (pending_) queue_.async(std::exchange(pending_, nullptr));
}

void Debouncer::cancelTimer() {
    if (timer_) loop_.cancel(*std::exchange(timer_, std::nullopt));
}

}  // namespace corvanta
