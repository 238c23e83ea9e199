#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/QtMainLoop.h"
#include "Foundation/Task.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

class QtMainLoopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) app_ = new QCoreApplication(argc_, argv_);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    // Runs the Qt event loop until `done` holds, for at most `timeout` of real time.
    static bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        if (done()) return true;
        QEventLoop events;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &events, [&] {
            if (done()) events.quit();
        });
        poll.start(1ms);
        QTimer::singleShot(timeout, &events, &QEventLoop::quit);
        events.exec();
        return done();
    }

    static inline int argc_ = 1;
    static inline char name_[] = "corvanta_tests";
    static inline char* argv_[] = {name_, nullptr};
    static inline QCoreApplication* app_ = nullptr;
};

TEST_F(QtMainLoopTest, PostsFromAWorkerRunOnTheLoopThread) {
    QtMainLoop loop;
    std::vector<std::thread::id> ranOn;
    std::jthread worker([&] {
        for (int i = 0; i < 3; ++i) loop.post([&] { ranOn.push_back(std::this_thread::get_id()); });
    });

    ASSERT_TRUE(spinUntil([&] { return ranOn.size() == 3; }));
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(3, std::this_thread::get_id()));
}

TEST_F(QtMainLoopTest, DelayedJobsRunInDelayOrderAfterPostsAndCancelledOnesNever) {
    QtMainLoop loop;
    std::vector<std::string> ran;
    std::vector<std::chrono::milliseconds> times;
    auto record = [&](std::string name) {
        return [&, name] {
            ran.push_back(name);
            times.push_back(loop.now());
        };
    };
    loop.postAfter(40ms, record("slow"));
    loop.postAfter(5ms, record("fast"));
    loop.cancel(loop.postAfter(1ms, record("cancelled")));
    loop.post(record("posted"));

    ASSERT_TRUE(spinUntil([&] { return ran.size() == 3; }));
    spinUntil([] { return false; }, 10ms);  // room for the cancelled job to show up, were it to run

    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "fast", "slow"}));
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

TEST_F(QtMainLoopTest, ATaskSleepsAndAwaitsAWorkerOnTheQtLoop) {
    QtMainLoop loop;
    const auto task = []() -> Task<int> {
        co_await sleepFor(1ms);
        co_return co_await onWorker([](std::stop_token) { return 41; }) + 1;
    };
    std::optional<int> result;
    spawn(loop, task(), [&](Outcome<int> outcome) { result = outcome.value(); });

    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, 42);
}

TEST_F(QtMainLoopTest, DestructionDropsPendingJobs) {
    auto state = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = state;
    {
        QtMainLoop loop;
        loop.post([state] { ADD_FAILURE() << "ran after the loop was destroyed"; });
        loop.postAfter(1ms, [state] { ADD_FAILURE() << "ran after the loop was destroyed"; });
        state.reset();
    }
    EXPECT_TRUE(watched.expired());
    spinUntil([] { return false; }, 10ms);
}

}  // namespace
}  // namespace corvanta
