#pragma once

#include <functional>
#include <utility>

#include "Foundation/MainLoop.h"
#include "Foundation/Task.h"

namespace corvanta {

namespace detail {

template <class R>
Task<void> workThenReport(std::function<R()> work, std::function<void(R)> done) {
    auto job = [work = std::move(work)] { return work(); };
    R result = co_await onWorker(std::move(job));
    done(std::move(result));
}

}  // namespace detail

// Runs `work` on a worker thread and hands its result to `done` on the loop. `done` decides
// itself whether whoever asked is still there (pages hold weak references).
template <class R>
TaskHandle runOffLoop(MainLoop& loop, std::function<R()> work, std::function<void(R)> done) {
    return spawn(loop, detail::workThenReport<R>(std::move(work), std::move(done)));
}

}  // namespace corvanta
