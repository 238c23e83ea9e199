#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/ManualMainLoop.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// Records "name@virtual-ms" for each job that runs.
class ManualMainLoopTest : public ::testing::Test {
protected:
    MainLoop::Job record(std::string name) {
        return [this, name] { ran.push_back(name + "@" + std::to_string(loop.now().count())); };
    }

    ManualMainLoop loop;
    std::vector<std::string> ran;
};

TEST_F(ManualMainLoopTest, RunsJobsByDueTimeAndFifoWithinAnInstant) {
    loop.postAfter(30ms, record("c"));
    loop.postAfter(10ms, record("b1"));
    loop.post(record("a1"));
    loop.postAfter(10ms, record("b2"));
    loop.postAfter(0ms, record("a2"));
    loop.postAfter(-5ms, record("a3"));

    loop.advance(30ms);

    EXPECT_EQ(ran, (std::vector<std::string>{"a1@0", "a2@0", "a3@0", "b1@10", "b2@10", "c@30"}));
    EXPECT_EQ(loop.now(), 30ms);
}

TEST_F(ManualMainLoopTest, AdvanceRunsWhatRunningJobsScheduleWithinTheWindowOnly) {
    loop.postAfter(10ms, [this] {
        ran.push_back("first@10");
        loop.postAfter(15ms, record("inside"));
        loop.postAfter(50ms, record("beyond"));
        loop.post(record("posted"));
    });

    loop.advance(30ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"first@10", "posted@10", "inside@25"}));
    EXPECT_EQ(loop.pendingCount(), 1u);
    EXPECT_EQ(loop.now(), 30ms);

    loop.advance(30ms);
    EXPECT_EQ(ran.back(), "beyond@60");
}

TEST_F(ManualMainLoopTest, RunUntilIdleRunsDueJobsWithoutMovingTheClock) {
    loop.advance(5ms);
    loop.postAfter(1ms, record("timer"));
    loop.post([this] {
        ran.push_back("a@5");
        loop.post(record("b"));
    });

    loop.runUntilIdle();

    EXPECT_EQ(ran, (std::vector<std::string>{"a@5", "b@5"}));
    EXPECT_EQ(loop.now(), 5ms);
    EXPECT_EQ(loop.pendingCount(), 1u);
}

TEST_F(ManualMainLoopTest, CancelledJobsNeverRun) {
    const auto early = loop.postAfter(5ms, record("early"));
    const auto later = loop.postAfter(10ms, record("later"));
    loop.postAfter(1ms, [this, later] { loop.cancel(later); });
    loop.cancel(early);
    loop.cancel(early);    // twice
    loop.cancel(424242);  // unknown

    loop.advance(20ms);

    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(ManualMainLoopTest, RunUntilPumpsPostsFromOtherThreadsOnTheCallingThread) {
    std::vector<std::thread::id> threads;
    std::jthread worker([this, &threads] {
        for (int i = 1; i <= 3; ++i) {
            loop.post([this, &threads, i] {
                ran.push_back(std::to_string(i));
                threads.push_back(std::this_thread::get_id());
            });
        }
    });

    ASSERT_TRUE(loop.runUntil([this] { return ran.size() == 3; }, 5s));

    EXPECT_EQ(ran, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(threads, std::vector<std::thread::id>(3, std::this_thread::get_id()));
    EXPECT_EQ(loop.now(), 0ms);
}

TEST_F(ManualMainLoopTest, RunUntilGivesUpAtTheTimeoutWithoutRunningFutureJobs) {
    loop.postAfter(1ms, record("future"));
    EXPECT_FALSE(loop.runUntil([this] { return !ran.empty(); }, 20ms));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(loop.now(), 0ms);
}

TEST_F(ManualMainLoopTest, AThrowingJobLeavesTheRestQueued) {
    loop.post([] { throw std::runtime_error("job failed"); });
    loop.post(record("next"));
    EXPECT_THROW(loop.runUntilIdle(), std::runtime_error);
    EXPECT_TRUE(ran.empty());
    loop.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"next@0"}));
}

TEST(LoopLink, ReachesTheLoopWhileItLivesThenDropsPosts) {
    std::shared_ptr<LoopLink> link;
    bool ran = false;
    bool hookRan = false;
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> pendingJobState = captured;
    {
        ManualMainLoop loop;
        link = loop.link();
        EXPECT_TRUE(link->post([&ran] { ran = true; }));
        loop.runUntilIdle();
        EXPECT_TRUE(ran);

        link->onClose([&hookRan] { hookRan = true; });
        link->removeOnClose(link->onClose([] { ADD_FAILURE() << "a removed hook ran"; }));
        loop.postAfter(1s, [captured] {});
        captured.reset();
    }
    EXPECT_TRUE(hookRan);
    EXPECT_TRUE(pendingJobState.expired()) << "jobs still queued are dropped with the loop";
    EXPECT_FALSE(link->post([] { ADD_FAILURE() << "posted into a destroyed loop"; }));
}

}  // namespace
}  // namespace corvanta
