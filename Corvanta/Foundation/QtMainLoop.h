#pragma once

#include <chrono>
#include <memory>

#include "Foundation/MainLoop.h"

namespace corvanta {

// The production MainLoop: jobs run on the Qt event loop of the thread that created this object
// (the QCoreApplication thread). Create it after the application object, on that thread, and
// destroy it there too; jobs still pending then are dropped.
//
// post() is thread-safe (a queued call into the loop's thread); postAfter() and cancel() must be
// called on the loop's thread. Timers are precise timers, so delays keep their order.
class QtMainLoop final : public MainLoop {
public:
    QtMainLoop();
    ~QtMainLoop() override;

    void post(Job job) override;
    TimerId postAfter(std::chrono::milliseconds delay, Job job) override;
    void cancel(TimerId id) override;
    std::chrono::milliseconds now() const override;

private:
    class Host;
    std::unique_ptr<Host> host_;
    const std::chrono::steady_clock::time_point start_;
};

}  // namespace corvanta
