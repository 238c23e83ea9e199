#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "Foundation/Completion.h"
#include "Foundation/ManualMainLoop.h"
#include "Foundation/Task.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// Blocks a worker until its stop token fires; returns true once it did.
bool waitForStop(const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    return wake.wait(lock, stop, [] { return false; }) || stop.stop_requested();
}

// Waits until every worker has ended; then `released`, held by a worker, has expired.
bool waitUntilExpired(const std::weak_ptr<void>& released) {
    return WorkerRegistry::shared().waitForAll(30s).empty() && released.expired();
}

// Sets a flag when destroyed: shows a coroutine frame's locals were destroyed.
struct FrameProbe {
    bool* destroyed;
    ~FrameProbe() { *destroyed = true; }
};

Task<int> napThen(std::chrono::milliseconds delay, int value) {
    co_await sleepFor(delay);
    co_return value;
}

Task<int> sumInSteps() {
    const int first = co_await napThen(10ms, 1);
    const int second = co_await napThen(10ms, first + 2);
    co_return second + co_await napThen(0ms, 3);
}

Task<int> failsAtOnce() {
    throw std::runtime_error("task failed");
    co_return 0;
}

Task<int> failsOnWorker() {
    co_return co_await onWorker([]() -> int { throw std::runtime_error("worker failed"); });
}

Task<void> awaitsFailingTask() { co_await failsAtOnce(); }

Task<void> awaitsFailingWorker() { co_await failsOnWorker(); }

Task<void> failsAfterSleeping() {
    co_await sleepFor(5ms);
    throw std::runtime_error("void task failed");
}

class TaskTest : public ::testing::Test {
protected:
    template <class T>
    TaskHandle start(Task<T> task, std::optional<Outcome<T>>& outcome) {
        return spawn(loop, std::move(task), [&outcome, this](Outcome<T> result) {
            ++callbacks;
            outcome.emplace(std::move(result));
        });
    }

    ManualMainLoop loop;
    int callbacks = 0;
};

TEST_F(TaskTest, StartsOnTheNextLoopTurnAndSleepsOnTheVirtualClock) {
    bool started = false;
    const auto task = [](bool& started) -> Task<int> {
        started = true;
        co_return co_await napThen(350ms, 7);
    };
    std::optional<Outcome<int>> outcome;
    const TaskHandle handle = start(task(started), outcome);
    EXPECT_FALSE(started);

    loop.runUntilIdle();
    EXPECT_TRUE(started);
    loop.advance(349ms);
    EXPECT_TRUE(handle.isRunning());
    EXPECT_FALSE(outcome);

    loop.advance(1ms);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->value(), 7);
    EXPECT_EQ(handle.status(), TaskStatus::Succeeded);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(TaskTest, AwaitsOtherTasksInSequence) {
    std::optional<Outcome<int>> outcome;
    start(sumInSteps(), outcome);
    loop.advance(10ms);
    EXPECT_FALSE(outcome);
    loop.advance(10ms);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->value(), 6);
}

TEST_F(TaskTest, WorkerRunsOffTheLoopWithTheStopTokenAndResultComesBackOnTheLoop) {
    struct Threads {
        std::thread::id worker;
        bool workerHadStopToken = false;
        std::thread::id resumedOn;
        std::vector<std::string> listed;  // the workers running, as the worker saw them
    };
    const auto task = [](std::shared_ptr<int> owned) -> Task<Threads> {
        Threads threads;
        auto work = [owned](std::stop_token stop) {
            return std::tuple(std::this_thread::get_id(), stop.stop_possible(), WorkerRegistry::shared().running());
        };
        std::tie(threads.worker, threads.workerHadStopToken, threads.listed) = co_await onWorker(std::move(work));
        threads.resumedOn = std::this_thread::get_id();
        co_return threads;
    };
    const auto owned = std::make_shared<int>(0);
    std::optional<Outcome<Threads>> outcome;
    start(task(owned), outcome);

    ASSERT_TRUE(loop.runUntil([&] { return outcome.has_value(); }, 5s));
    const Threads& threads = outcome->value();
    EXPECT_NE(threads.worker, std::this_thread::get_id());
    EXPECT_TRUE(threads.workerHadStopToken);
    EXPECT_EQ(threads.resumedOn, std::this_thread::get_id());
    // Listed under the file and line that started it.
    EXPECT_TRUE(std::any_of(threads.listed.begin(), threads.listed.end(), [](const std::string& name) {
        return name.starts_with("TaskTest.cpp:");
    })) << testing::PrintToString(threads.listed);

    // The worker function and the task released what they captured, once each.
    ASSERT_TRUE(WorkerRegistry::shared().waitForAll(30s).empty());
    EXPECT_EQ(owned.use_count(), 1);
}

// An exception from a worker or an awaited task reaches the awaiting task, and an uncaught one
// ends the task as Failed.
TEST_F(TaskTest, ExceptionsPropagateToTheAwaiterAndTheHandle) {
    struct Case {
        const char* name;
        std::function<Task<void>()> failing;
        const char* message;
    };
    const Case cases[] = {
        {"task", awaitsFailingTask, "task failed"},
        {"worker", awaitsFailingWorker, "worker failed"},
        {"void task", failsAfterSleeping, "void task failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto catching = [](Task<void> inner) -> Task<std::string> {
            try {
                co_await std::move(inner);
            } catch (const std::runtime_error& error) {
                co_return error.what();
            }
            co_return "no exception";
        };
        std::optional<Outcome<std::string>> caught;
        std::optional<Outcome<void>> uncaught;
        start(catching(c.failing()), caught);
        const TaskHandle failed = start(c.failing(), uncaught);

        const auto bothDone = [&] { return caught && uncaught; };
        for (int i = 0; i < 10 && !bothDone(); ++i) {
            loop.advance(5ms);
            loop.runUntil(bothDone, 1s);
        }
        ASSERT_TRUE(bothDone());
        EXPECT_EQ(caught->value(), c.message);
        EXPECT_EQ(failed.status(), TaskStatus::Failed);
        EXPECT_FALSE(uncaught->cancelled());
        EXPECT_THROW(uncaught->value(), std::runtime_error);
    }
}

TEST_F(TaskTest, CancellingMidSleepWakesTheTaskWithCancellationError) {
    std::vector<std::string> trace;
    const auto task = [](std::vector<std::string>& trace) -> Task<void> {
        trace.push_back("started");
        try {
            co_await napThen(1s, 0);  // the sleep is in an awaited task
            trace.push_back("woke");
        } catch (const CancellationError&) {
            trace.push_back("cancelled");
            throw;
        }
    };
    std::optional<Outcome<void>> outcome;
    const TaskHandle handle = start(task(trace), outcome);
    loop.advance(100ms);

    handle.cancel();
    loop.runUntilIdle();

    EXPECT_EQ(trace, (std::vector<std::string>{"started", "cancelled"}));
    EXPECT_EQ(handle.status(), TaskStatus::Cancelled);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->cancelled());
    EXPECT_EQ(loop.now(), 100ms);
    EXPECT_EQ(loop.pendingCount(), 0u) << "the sleep's timer is gone";
}

TEST_F(TaskTest, CancellingMidWorkerStopsTheWorkerAndIgnoresItsLateResult) {
    const auto sawStop = std::make_shared<std::atomic<bool>>(false);
    auto workerState = std::make_shared<int>(0);  // held by the worker function only
    const std::weak_ptr<void> workerDone = workerState;
    const auto task = [](std::shared_ptr<std::atomic<bool>> sawStop, std::shared_ptr<int> state) -> Task<int> {
        auto work = [sawStop, state = std::move(state)](std::stop_token stop) {
            sawStop->store(waitForStop(stop));
            return 42;
        };
        co_return co_await onWorker(std::move(work));
    };
    std::optional<Outcome<int>> outcome;
    const TaskHandle handle = start(task(sawStop, std::exchange(workerState, nullptr)), outcome);
    loop.runUntilIdle();

    handle.cancel();
    ASSERT_TRUE(loop.runUntil([&] { return outcome.has_value(); }, 5s));
    EXPECT_EQ(handle.status(), TaskStatus::Cancelled);
    EXPECT_TRUE(outcome->cancelled());

    // The worker returns 42 after the task ended; its result must go nowhere.
    ASSERT_TRUE(waitUntilExpired(workerDone));
    EXPECT_TRUE(sawStop->load());
    loop.runUntilIdle();
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(outcome->cancelled());
}

TEST_F(TaskTest, AwaitsAfterCancellationThrowAtOnceAndACatchingTaskRunsOn) {
    std::atomic<bool> workerRan = false;
    const auto task = [](std::atomic<bool>& workerRan) -> Task<std::vector<std::string>> {
        std::vector<std::string> cancelled;
        try {
            co_await sleepFor(1h);
        } catch (const CancellationError&) {
            cancelled.push_back("sleep");
        }
        try {
            co_await sleepFor(1ms);
        } catch (const CancellationError&) {
            cancelled.push_back("next sleep");
        }
        try {
            co_await onWorker([&workerRan] { workerRan = true; });
        } catch (const CancellationError&) {
            cancelled.push_back("worker");
        }
        co_return cancelled;
    };
    std::optional<Outcome<std::vector<std::string>>> outcome;
    const TaskHandle handle = start(task(workerRan), outcome);
    loop.runUntilIdle();

    handle.cancel();
    loop.runUntilIdle();

    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->value(), (std::vector<std::string>{"sleep", "next sleep", "worker"}));
    EXPECT_EQ(handle.status(), TaskStatus::Succeeded);
    EXPECT_FALSE(workerRan);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(TaskTest, ATaskCanCheckItsOwnCancellation) {
    int steps = 0;
    TaskHandle handle;
    const auto task = [](int& steps, TaskHandle& self) -> Task<void> {
        const std::stop_token stop = co_await currentStopToken();
        co_await throwIfCancelled();
        while (!stop.stop_requested()) {
            if (++steps == 3) self.cancel();
        }
        co_await throwIfCancelled();
        ADD_FAILURE() << "throwIfCancelled() did not throw";
    };
    std::optional<Outcome<void>> outcome;
    handle = start(task(steps, handle), outcome);
    loop.runUntilIdle();

    EXPECT_EQ(steps, 3);
    EXPECT_EQ(handle.status(), TaskStatus::Cancelled);
    EXPECT_TRUE(handle.stopToken().stop_requested());
}

TEST_F(TaskTest, DroppingTheHandleLeavesTheTaskRunning) {
    std::optional<Outcome<int>> outcome;
    { const TaskHandle dropped = start(napThen(10ms, 5), outcome); }
    loop.advance(10ms);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->value(), 5);
}

TEST_F(TaskTest, SpawningAnEmptyTaskIsRefused) {
    Task<int> task = napThen(1ms, 1);
    Task<int> moved = std::move(task);
    EXPECT_THROW(spawn(loop, std::move(task)), std::invalid_argument);
}

// Destroying the loop destroys every task still waiting on it, whatever it waits for, on the
// destroying thread; a worker finishing afterwards finds nothing to resume.
TEST(TaskLifetime, DestroyingTheLoopDestroysWaitingTasksAndDropsLateWorkerResults) {
    struct Case {
        const char* name;
        bool onWorker;
    };
    for (const Case c : {Case{"sleeping", false}, Case{"awaiting a worker", true}}) {
        SCOPED_TRACE(c.name);
        std::promise<void> gate;
        auto workerState = std::make_shared<std::shared_future<void>>(gate.get_future().share());
        const std::weak_ptr<void> workerDone = workerState;
        bool frameDestroyed = false;
        bool callbackRan = false;
        TaskHandle handle;
        {
            const auto task = [](bool useWorker, bool* destroyed, std::shared_ptr<std::shared_future<void>> gate)
                -> Task<int> {
                FrameProbe probe{destroyed};
                if (!useWorker) co_return co_await napThen(1h, 1);
                auto work = [gate = std::move(gate)] {
                    gate->wait();
                    return 2;
                };
                co_return co_await onWorker(std::move(work));
            };
            ManualMainLoop loop;
            handle = spawn(loop, task(c.onWorker, &frameDestroyed, std::exchange(workerState, nullptr)),
                           [&callbackRan](Outcome<int>) { callbackRan = true; });
            loop.runUntilIdle();
            ASSERT_FALSE(frameDestroyed);
        }
        EXPECT_TRUE(frameDestroyed);
        EXPECT_EQ(handle.status(), TaskStatus::Cancelled);
        EXPECT_FALSE(callbackRan);

        gate.set_value();
        EXPECT_TRUE(waitUntilExpired(workerDone));
    }
}

}  // namespace
}  // namespace corvanta

// ---- Completion ----

namespace corvanta {
namespace {

Task<int> awaitCompletion(std::shared_ptr<Completion<int>> completion) { co_return co_await completion->wait(); }

class CompletionTest : public ::testing::Test {
protected:
    ManualMainLoop loop;
};

TEST_F(CompletionTest, SettlingResumesEveryWaiterOnALaterTurn) {
    auto completion = Completion<int>::create();
    std::vector<std::optional<Outcome<int>>> outcomes(3);
    for (auto& outcome : outcomes) {
        spawn(loop, awaitCompletion(completion), [&outcome](Outcome<int> result) { outcome.emplace(std::move(result)); });
    }
    loop.runUntilIdle();
    for (const auto& outcome : outcomes) EXPECT_FALSE(outcome);
    completion->succeed(7);
    completion->succeed(8);  // ignored
    for (const auto& outcome : outcomes) EXPECT_FALSE(outcome);
    loop.runUntilIdle();
    for (auto& outcome : outcomes) {
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->value(), 7);
    }
    // A settled completion answers at once.
    std::optional<Outcome<int>> late;
    spawn(loop, awaitCompletion(completion), [&late](Outcome<int> result) { late.emplace(std::move(result)); });
    loop.runUntilIdle();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->value(), 7);
}

TEST_F(CompletionTest, AFailureReachesEveryWaiterAndACancelledWaiterLeavesTheRest) {
    auto completion = Completion<int>::create();
    std::optional<Outcome<int>> cancelled, waiting;
    TaskHandle first = spawn(loop, awaitCompletion(completion),
                             [&cancelled](Outcome<int> result) { cancelled.emplace(std::move(result)); });
    spawn(loop, awaitCompletion(completion), [&waiting](Outcome<int> result) { waiting.emplace(std::move(result)); });
    loop.runUntilIdle();
    first.cancel();
    loop.runUntilIdle();
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->cancelled());
    EXPECT_FALSE(completion->settled());
    EXPECT_FALSE(waiting);

    completion->fail(std::make_exception_ptr(std::runtime_error("broken")));
    loop.runUntilIdle();
    ASSERT_TRUE(waiting);
    EXPECT_THROW(waiting->value(), std::runtime_error);
}

}  // namespace
}  // namespace corvanta
