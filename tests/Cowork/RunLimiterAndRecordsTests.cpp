#include "Cowork/CoworkRecords.h"
#include "Cowork/TaskLimiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace corvanta::cowork {
namespace {

void waitUntil(const std::function<bool()>& condition) {
    while (!condition()) std::this_thread::yield();
}

TEST(TaskLimiterTest, WaitersAreServedInArrivalOrder) {
    TaskLimiter limiter(8);
    for (int i = 0; i < 8; ++i) limiter.acquire();
    EXPECT_EQ(limiter.available(), 0);

    std::mutex mutex;
    std::vector<int> admitted;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&, i] {
            limiter.acquire();
            std::lock_guard lock(mutex);
            admitted.push_back(i);
        });
        // The next waiter arrives only once this one is queued.
        waitUntil([&] { return limiter.waitingCount() == static_cast<std::size_t>(i + 1); });
    }
    auto admittedCount = [&] {
        std::lock_guard lock(mutex);
        return admitted.size();
    };
    for (std::size_t released = 1; released <= 3; ++released) {
        limiter.release();
        waitUntil([&] { return admittedCount() == released; });
        EXPECT_EQ(limiter.available(), 0);
    }
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(admitted, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(limiter.waitingCount(), 0u);
}

TEST(TaskLimiterTest, ReleasingNeverRaisesAboveTheMaximum) {
    TaskLimiter limiter(8);
    limiter.release();
    EXPECT_EQ(limiter.available(), 8);
    limiter.acquire();
    EXPECT_EQ(limiter.available(), 7);
    limiter.release();
    limiter.release();
    EXPECT_EQ(limiter.available(), 8);
}

TEST(TaskLimiterTest, SlotIsReturnedOnEveryWayOut) {
    TaskLimiter limiter(2);
    try {
        TaskLimiter::Slot slot(limiter);
        EXPECT_EQ(limiter.available(), 1);
        throw std::runtime_error("run failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(limiter.available(), 2);
    EXPECT_EQ(&TaskLimiter::shared(), &TaskLimiter::shared());
}

TEST(TaskLimiterTest, ManyThreadsNeverHoldMoreThanTheSlots) {
    TaskLimiter limiter(8);
    std::atomic<int> holding{0};
    std::atomic<int> highest{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 32; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                TaskLimiter::Slot slot(limiter);
                const int now = ++holding;
                int seen = highest.load();
                while (now > seen && !highest.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                --holding;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_LE(highest.load(), 8);
    EXPECT_EQ(limiter.available(), 8);
}

TEST(CoworkStepSummaryTest, JsonFormHasExactlyTheFourKeys) {
    const CoworkStepSummary summary{3, "write_file", R"({"path":"a.md"})", "Wrote a.md"};
    const nlohmann::json json = summary;
    EXPECT_EQ(json, (nlohmann::json{{"index", 3}, {"action", "write_file"},
                                    {"arguments", R"({"path":"a.md"})"}, {"output", "Wrote a.md"}}));
    const auto read = json.get<CoworkStepSummary>();
    EXPECT_EQ(read, summary);
    EXPECT_EQ(read.id(), 3);

    for (const char* key : {"index", "action", "arguments", "output"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW((void)missing.get<CoworkStepSummary>(), nlohmann::json::exception) << key;
    }
    nlohmann::json wrongType = json;
    wrongType["index"] = "3";
    EXPECT_THROW((void)wrongType.get<CoworkStepSummary>(), nlohmann::json::exception);
    wrongType = json;
    wrongType["output"] = 5;
    EXPECT_THROW((void)wrongType.get<CoworkStepSummary>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace corvanta::cowork
