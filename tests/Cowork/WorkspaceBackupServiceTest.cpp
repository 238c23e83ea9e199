#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Cowork/WorkspaceBackupService.h"
#include "Foundation/ManualMainLoop.h"
#include "Foundation/SerialQueue.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

namespace corvanta::cowork {
namespace {

TEST(WorkspaceBackupServiceTest, ARunWaitsForTheCopyUnderWayBeforeItHoldsTheWorkspace) {
    corvanta::testing::TempDir dir;
    ManualMainLoop loop;
    auto storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), loop, nullptr, nullptr});
    auto queue = std::make_shared<SerialQueue>("copies");
    WorkspaceBackupService service(loop, storage, queue);

    // A restore copying on the queue; it finishes only once a run has asked for the workspace,
    // and then takes its time, so a run that did not wait would start first.
    std::atomic<int> order{0};
    std::atomic<int> copyFinished{0};
    std::atomic<int> runStarted{0};
    queue->async([&] {
        while (!service.isWorkspaceHeld() && runStarted == 0) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        copyFinished = ++order;
    });
    std::thread run([&] {
        auto hold = service.holdWorkspace();
        runStarted = ++order;
    });
    run.join();
    queue->sync([] {});
    EXPECT_EQ(copyFinished.load(), 1);
    EXPECT_EQ(runStarted.load(), 2) << "the run went to work on a workspace still being copied";
    EXPECT_FALSE(service.isWorkspaceHeld());
}

}  // namespace
}  // namespace corvanta::cowork
