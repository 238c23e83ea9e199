#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Log.h"
#include "Foundation/ManualMainLoop.h"
#include "Foundation/SerialQueue.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, RunsJobsInOrderOnOneBackgroundThread) {
    SerialQueue queue;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 50; ++i) {
        queue.async([&order, &threads, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    }
    EXPECT_EQ(queue.sync([&order] { return order.size(); }), 50u);

    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(SerialQueue, SyncReturnsTheResultOrRethrows) {
    SerialQueue queue;
    EXPECT_EQ(queue.sync([] { return std::string("done"); }), "done");
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("job failed"); }), std::runtime_error);
    EXPECT_TRUE(queue.sync([&queue] { return queue.isCurrentThread(); }));
    EXPECT_FALSE(queue.isCurrentThread());
}

TEST(SerialQueue, SyncFromAJobOnTheSameQueueIsRefusedInsteadOfDeadlocking) {
    SerialQueue queue;
    queue.sync([&queue] { EXPECT_THROW(queue.sync([] {}), std::logic_error); });
}

TEST(SerialQueue, AFailingAsyncJobIsLoggedAndTheQueueCarriesOn) {
    ScopedLogCapture capture;
    SerialQueue queue("HistoryQueue");
    queue.async([] { throw std::runtime_error("disk full"); });
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
    EXPECT_TRUE(capture.contains("[HistoryQueue] background job failed: disk full"));
}

TEST(SerialQueue, DestructionRunsEveryQueuedJobFirst) {
    std::promise<void> gate;
    std::atomic<int> ran = 0;
    {
        SerialQueue queue;
        queue.async([future = gate.get_future().share()] { future.wait(); });
        for (int i = 0; i < 10; ++i) queue.async([&ran] { ++ran; });
        queue.async([&queue, &ran] { queue.async([&ran] { ++ran; }); });
        gate.set_value();
    }
    EXPECT_EQ(ran, 11);
}

class DebouncerTest : public ::testing::Test {
protected:
    SerialQueue::Job write(std::string value) {
        return [this, value] {
            writes.push_back(value);
            writerThreads.insert(std::this_thread::get_id());
        };
    }
    // What the queue has written so far (waits for jobs already on the queue).
    std::vector<std::string> written() {
        return queue.sync([this] { return writes; });
    }

    ManualMainLoop loop;
    SerialQueue queue;
    std::vector<std::string> writes;  // touched on the queue's thread
    std::set<std::thread::id> writerThreads;
};

TEST_F(DebouncerTest, ABurstWritesOnlyTheLastJobOnceTheDelayHasPassedSinceTheLastSchedule) {
    Debouncer debouncer(loop, queue, 350ms);
    debouncer.schedule(write("a"));
    loop.advance(200ms);
    debouncer.schedule(write("b"));
    loop.advance(200ms);
    debouncer.schedule(write("c"));

    loop.advance(349ms);
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(debouncer.hasPending());

    loop.advance(1ms);
    EXPECT_EQ(written(), std::vector<std::string>{"c"});
    EXPECT_FALSE(debouncer.hasPending());
    EXPECT_EQ(writerThreads.count(std::this_thread::get_id()), 0u);

    loop.advance(10s);
    EXPECT_EQ(written(), std::vector<std::string>{"c"});
}

TEST_F(DebouncerTest, FlushWritesAtOnceAndCancelsTheTimer) {
    Debouncer debouncer(loop, queue, 400ms);
    debouncer.schedule(write("a"));
    loop.advance(100ms);

    debouncer.flush();
    EXPECT_EQ(writes, std::vector<std::string>{"a"});  // flush() waited for it
    EXPECT_EQ(loop.pendingCount(), 0u);

    debouncer.flush();
    loop.advance(1s);
    EXPECT_EQ(written(), std::vector<std::string>{"a"});
}

TEST_F(DebouncerTest, FlushKeepsAnEarlierSaveStillOnTheQueueFirst) {
    Debouncer debouncer(loop, queue, 350ms);
    std::promise<void> gate;
    queue.async([future = gate.get_future().share()] { future.wait(); });  // the queue is busy
    debouncer.schedule(write("older"));
    loop.advance(350ms);  // handed to the queue, not yet written
    debouncer.schedule(write("newer"));

    gate.set_value();
    debouncer.flush();
    EXPECT_EQ(writes, (std::vector<std::string>{"older", "newer"}));
}

TEST_F(DebouncerTest, DestructionFlushesThePendingJob) {
    {
        Debouncer debouncer(loop, queue, 350ms);
        debouncer.schedule(write("last"));
    }
    EXPECT_EQ(writes, std::vector<std::string>{"last"});
    EXPECT_EQ(loop.pendingCount(), 0u);
}

}  // namespace
}  // namespace corvanta
