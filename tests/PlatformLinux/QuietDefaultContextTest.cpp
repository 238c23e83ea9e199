#include <gtest/gtest.h>

#include <glib.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "Platform/Linux/QuietDefaultContext.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;

// Attaches an idle source to the default context that counts its dispatches.
GSource* countingSource(std::atomic<int>& dispatches) {
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            ++*static_cast<std::atomic<int>*>(data);
            return G_SOURCE_CONTINUE;
        },
        &dispatches, nullptr);
    g_source_attach(source, g_main_context_default());
    return source;
}

// Inside the work, a source the GUI thread would dispatch hundreds of times is not dispatched.
void expectNoDispatchDuringWork() {
    std::atomic<int> dispatches{0};
    GSource* source = nullptr;
    int duringWork = -1;
    atspi::runWhileDefaultContextIsQuiet(
        [&] {
            source = countingSource(dispatches);
            std::this_thread::sleep_for(100ms);
            duringWork = dispatches.load();
        },
        nullptr);
    EXPECT_EQ(duringWork, 0);
    g_source_destroy(source);
    g_source_unref(source);
}

TEST(QuietDefaultContextTest, TheGuiLoopDispatchesNothingWhileTheWorkRuns) {
    ensureWidgetApplication();
    std::atomic<bool> looping{false};
    auto worker = std::async(std::launch::async, [&looping] {
        // The work starts once the loop below runs (its first poll has come).
        for (int i = 0; i < 5000 && !looping.load(); ++i) std::this_thread::sleep_for(1ms);
        expectNoDispatchDuringWork();
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        looping = true;
        if (worker.wait_for(0ms) == std::future_status::ready) loop.quit();
    });
    poll.start(5);
    loop.exec();
    poll.stop();
    worker.get();

    // Afterwards the loop dispatches the default context again.
    std::atomic<int> dispatches{0};
    GSource* source = countingSource(dispatches);
    QEventLoop again;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &again, [&] {
        if (dispatches.load() > 0) again.quit();
    });
    look.start(5);
    QTimer::singleShot(5000, &again, &QEventLoop::quit);
    again.exec();
    EXPECT_GT(dispatches.load(), 0);
    g_source_destroy(source);
    g_source_unref(source);
}

// The GUI thread owns the context but is away from its loop, waiting on something the caller
// does not know of: the work still runs.
TEST(QuietDefaultContextTest, RunsWhenTheGuiThreadStaysAwayFromItsLoop) {
    ensureWidgetApplication();
    auto worker = std::async(std::launch::async, expectNoDispatchDuringWork);
    EXPECT_EQ(worker.wait_for(10s), std::future_status::ready);
    worker.get();
}

// The GUI thread, inside one of its loop's sources, blocks on the worker: it cannot reach the
// worker's holding source, and the worker must not wait for it.
TEST(QuietDefaultContextTest, RunsWhileTheGuiThreadWaitsOnTheCaller) {
    ensureWidgetApplication();
    std::atomic<bool> guiWaits{false};
    std::promise<void> ran;
    auto ranFuture = ran.get_future();
    QEventLoop loop;
    std::future_status status = std::future_status::timeout;
    std::future<void> worker;
    QTimer::singleShot(0, &loop, [&] {
        worker = std::async(std::launch::async, [&] {
            // The GUI thread has gone to wait for the work.
            for (int i = 0; i < 5000 && !guiWaits.load(); ++i) std::this_thread::sleep_for(1ms);
            atspi::runWhileDefaultContextIsQuiet([&] { ran.set_value(); }, [&] { return guiWaits.load(); });
        });
        guiWaits = true;
        status = ranFuture.wait_for(10s);
        guiWaits = false;
        loop.quit();
    });
    loop.exec();
    worker.get();
    EXPECT_EQ(status, std::future_status::ready);
}

}  // namespace
}  // namespace corvanta::testing
