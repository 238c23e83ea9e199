#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace corvanta {

// Marks the time during which this process synthesizes key presses, so that observers of the
// session's key stream can tell our own injections from the user's typing. The key stream reaches
// the observers a little after the press (read on another thread, then posted to the main loop),
// so keys that arrive within `grace` after the last injection ended count as ours too.
//
// Thread-safe: the synthesizer marks on the main loop, any thread may ask.
class InjectedKeys {
public:
    using Clock = std::chrono::steady_clock;

    explicit InjectedKeys(std::chrono::milliseconds grace = std::chrono::milliseconds(300)) : grace_(grace) {}

    // Marks an injection for the lifetime of the scope.
    class Scope {
    public:
        explicit Scope(InjectedKeys* marker) : marker_(marker) {
            if (marker_ != nullptr) marker_->begin();
        }
        ~Scope() {
            if (marker_ != nullptr) marker_->end();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        InjectedKeys* marker_;
    };

    void begin() { depth_.fetch_add(1); }
    void end() {
        lastEnd_.store(Clock::now().time_since_epoch().count());
        depth_.fetch_sub(1);
    }

    // True while an injection runs or within the grace time after the last one ended.
    bool covers(Clock::time_point when = Clock::now()) const {
        if (depth_.load() > 0) return true;
        const auto ended = lastEnd_.load();
        if (ended == kNever) return false;
        return when - Clock::time_point(Clock::duration(ended)) <= grace_;
    }

private:
    static constexpr Clock::rep kNever = INT64_MIN;

    std::chrono::milliseconds grace_;
    std::atomic<int> depth_{0};
    std::atomic<Clock::rep> lastEnd_{kNever};
};

}  // namespace corvanta
