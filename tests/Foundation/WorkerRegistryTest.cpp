#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "support/Gate.h"
#include "Foundation/Log.h"
#include "Foundation/WorkerRegistry.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

using testing::Gate;

// Blocks until `stop` fires.
void waitForStop(const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait(lock, stop, [] { return false; });
}

TEST(WorkerRegistryTest, AWorkerIsListedByNameUntilItAndWhatItHoldsHaveEnded) {
    WorkerRegistry registry;
    Gate gate;
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = held;
    registry.start("encode", {}, [&gate, held = std::move(held)](std::stop_token) { gate.wait(); });
    gate.waitEntered();
    EXPECT_EQ(registry.running(), Names{"encode"});
    EXPECT_EQ(registry.waitForAll(0ms), Names{"encode"});

    gate.open();
    EXPECT_EQ(registry.waitForAll(30s), Names{});
    EXPECT_EQ(registry.running(), Names{});
    EXPECT_TRUE(watch.expired()) << "the worker's captures are gone once it counts as ended";
}

TEST(WorkerRegistryTest, StopAllStopsEveryWorkerAndEveryLaterOne) {
    WorkerRegistry registry;
    std::promise<bool> firstSawStop, secondSawStop;
    registry.start("first", {}, [&](std::stop_token stop) {
        waitForStop(stop);
        firstSawStop.set_value(stop.stop_requested());
    });
    registry.start("second", {}, [&](std::stop_token stop) {
        waitForStop(stop);
        secondSawStop.set_value(stop.stop_requested());
    });
    EXPECT_EQ(registry.stopAll(30s), Names{});
    EXPECT_TRUE(firstSawStop.get_future().get());
    EXPECT_TRUE(secondSawStop.get_future().get());

    std::promise<bool> lateSawStop;
    registry.start("late", {}, [&](std::stop_token stop) { lateSawStop.set_value(stop.stop_requested()); });
    EXPECT_TRUE(lateSawStop.get_future().get()) << "a worker started after the stop is stopped at once";
    EXPECT_EQ(registry.waitForAll(30s), Names{});
}

TEST(WorkerRegistryTest, AWorkerFollowsTheTokenItWasStartedWith) {
    WorkerRegistry registry;
    std::stop_source caller;
    std::promise<void> stopped;
    registry.start("fetch", caller.get_token(), [&](std::stop_token stop) {
        waitForStop(stop);
        stopped.set_value();
    });
    caller.request_stop();
    stopped.get_future().get();
    EXPECT_EQ(registry.waitForAll(30s), Names{});

    // A token already stopped stops the worker from its start.
    std::promise<bool> sawStop;
    registry.start("fetch again", caller.get_token(),
                   [&](std::stop_token stop) { sawStop.set_value(stop.stop_requested()); });
    EXPECT_TRUE(sawStop.get_future().get());
}

TEST(WorkerRegistryTest, AWorkerThatCannotStopIsNamedWhenTheBoundEnds) {
    WorkerRegistry registry;
    Gate gate;
    registry.start("picture encode", {}, [&gate](std::stop_token) { gate.wait(); });
    gate.waitEntered();
    // The encode cannot end before the gate opens, however long the bound.
    EXPECT_EQ(registry.stopAll(20ms), Names{"picture encode"});
    gate.open();
    EXPECT_EQ(registry.waitForAll(30s), Names{});
}

TEST(WorkerRegistryTest, AServiceIsStoppedAtQuitButNotWaitedForByFixtures) {
    WorkerRegistry registry;
    registry.startService("runtime", {}, [](std::stop_token stop) { waitForStop(stop); });
    registry.start("done at once", {}, [](std::stop_token) {});
    EXPECT_EQ(registry.waitForAll(30s), Names{});
    EXPECT_EQ(registry.running(), Names{"runtime"});
    EXPECT_EQ(registry.stopAll(30s), Names{});
    EXPECT_EQ(registry.running(), Names{});
}

TEST(WorkerRegistryTest, AFailingWorkerIsLoggedAndEnds) {
    const ScopedLogCapture logs;
    WorkerRegistry registry;
    registry.start("reader", {}, [](std::stop_token) { throw std::runtime_error("disk gone"); });
    EXPECT_EQ(registry.waitForAll(30s), Names{});
    EXPECT_TRUE(logs.contains("reader failed: disk gone"));
}

TEST(WorkerRegistryTest, DestroyingARegistryStopsAndJoinsItsWorkers) {
    std::promise<void> stopped;
    auto ended = stopped.get_future();
    {
        WorkerRegistry registry;
        registry.start("loop", {}, [&stopped](std::stop_token stop) {
            waitForStop(stop);
            stopped.set_value();
        });
    }
    EXPECT_EQ(ended.wait_for(0s), std::future_status::ready);
}

TEST(WorkerRegistryTest, AForkedChildStartsAndReapsWorkersOfItsOwn) {
    WorkerRegistry& registry = WorkerRegistry::shared();
    const auto lists = [&registry](const std::string& name) {
        const Names names = registry.running();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // When the process forks, one worker has ended and is not reaped yet, another still runs.
    registry.start("ended before the fork", {}, [](std::stop_token) {});
    while (lists("ended before the fork")) std::this_thread::yield();
    Gate gate;
    registry.start("running at the fork", {}, [&gate](std::stop_token) { gate.wait(); });
    gate.waitEntered();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child has only this thread; its exit status says what failed.
        std::promise<void> ran;
        registry.start("in the child", {}, [&ran](std::stop_token) { ran.set_value(); });
        ran.get_future().get();
        if (!registry.waitForAll(30s).empty()) _exit(2);
        if (!registry.running().empty()) _exit(3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);

    EXPECT_TRUE(lists("running at the fork")) << "the parent keeps its workers";
    gate.open();
    EXPECT_EQ(registry.waitForAll(30s), Names{});
}

}  // namespace
}  // namespace corvanta
