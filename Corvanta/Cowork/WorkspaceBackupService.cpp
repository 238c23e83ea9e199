#include "Cowork/WorkspaceBackupService.h"

#include <filesystem>

#include "Cowork/CoworkShared.h"
#include "Cowork/Tools/Backups.h"
#include "Cowork/Tools/WorkspaceAccessResolver.h"
#include "Storage/StorageManager.h"

namespace corvanta::cowork {

namespace fs = std::filesystem;

WorkspaceBackupService::WorkspaceBackupService(MainLoop& loop, std::shared_ptr<StorageManager> storage,
                                               std::shared_ptr<SerialQueue> queue)
    : loop_(loop),
      storage_(std::move(storage)),
      queue_(queue ? std::move(queue) : std::make_shared<SerialQueue>("WorkspaceBackups")) {}

Task<std::string> WorkspaceBackupService::backup() {
    if (isWorkspaceHeld()) throw WorkspaceBusyError();
    const fs::path workspace = resolveConfiguredWorkspace(*storage_, loop_).url;
    auto copy = [queue = queue_, holders = holders_, workspace](std::stop_token) {
        return queue->sync([&] {
            if (holders->load() > 0) throw WorkspaceBusyError();
            return createWorkspaceBackup(workspace).url.string();
        });
    };
    co_return co_await onWorker(std::move(copy));
}

Task<std::string> WorkspaceBackupService::restore(std::string backupPath) {
    if (isWorkspaceHeld()) throw WorkspaceBusyError();
    const fs::path workspace = resolveConfiguredWorkspace(*storage_, loop_).url;
    auto copy = [queue = queue_, holders = holders_, workspace, backupPath](std::stop_token) {
        return queue->sync([&] {
            if (holders->load() > 0) throw WorkspaceBusyError();
            return restoreWorkspaceFromBackup(workspace, backupPath);
        });
    };
    co_return co_await onWorker(std::move(copy));
}

}  // namespace corvanta::cowork
