#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace corvanta {

class LoopLink;

// The main loop: the one thread on which controllers, models and state machines live.
// Production runs it on the Qt event loop (QtMainLoop); tests use ManualMainLoop, whose clock is
// advanced by hand.
//
// Threading: post() may be called from any thread (workers hand their results back this way);
// postAfter(), cancel() and now() belong to the loop's own thread.
class MainLoop {
public:
    using Job = std::function<void()>;
    using TimerId = std::uint64_t;

    virtual ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Runs `job` on the loop soon, after the jobs already posted (FIFO).
    virtual void post(Job job) = 0;
    // Runs `job` once `delay` has passed (a negative delay counts as zero). The id stays valid
    // for cancel() until the job ran; ids are never reused.
    virtual TimerId postAfter(std::chrono::milliseconds delay, Job job) = 0;
    // Drops a job scheduled by postAfter(). Unknown, finished or cancelled ids are ignored.
    virtual void cancel(TimerId id) = 0;
    // Time since the loop started, on a steady clock.
    virtual std::chrono::milliseconds now() const = 0;

    // A thread-safe way to reach this loop for code that may outlive it (worker threads):
    // posts through the link are dropped once the loop is gone.
    const std::shared_ptr<LoopLink>& link() const { return link_; }

protected:
    MainLoop();
    // Concrete loops call this first thing in their destructor, while they are still whole:
    // it closes the link and runs its close hooks on the destroying thread.
    void closeLink();

private:
    std::shared_ptr<LoopLink> link_;
};

// Reaches a MainLoop from any thread without keeping it alive.
class LoopLink {
public:
    explicit LoopLink(MainLoop& loop);
    LoopLink(const LoopLink&) = delete;
    LoopLink& operator=(const LoopLink&) = delete;

    // Posts to the loop if it still exists. Returns false, and drops the job on the calling
    // thread, once the loop is gone.
    bool post(MainLoop::Job job);

    // Registers a hook that runs on the loop's thread while the loop is being destroyed (unless
    // removed before). Work waiting for a post that can no longer arrive releases itself this
    // way. Returns a token for removeOnClose(); hooks added after the loop is gone never run.
    using HookToken = std::uint64_t;
    HookToken onClose(std::function<void()> hook);
    void removeOnClose(HookToken token);

private:
    friend class MainLoop;
    void close();

    std::mutex mutex_;
    MainLoop* loop_;
    HookToken nextToken_ = 1;
    std::map<HookToken, std::function<void()>> hooks_;
};

}  // namespace corvanta
