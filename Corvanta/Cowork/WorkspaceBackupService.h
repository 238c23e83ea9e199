#pragma once

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "Foundation/MainLoop.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Task.h"

namespace corvanta {
class StorageManager;
}

namespace corvanta::cowork {

// A backup or restore refused because a Vodiro run works on the workspace.
class WorkspaceBusyError : public std::runtime_error {
public:
    WorkspaceBusyError() : std::runtime_error("The Vodiro workspace is in use by a running task.") {}
};

// The chat panels' "back up now" and restore of the configured Vodiro workspace. The workspace is
// resolved on the loop (it reads the settings); the copying runs on one serial worker queue, so
// backups and restores from every panel run one at a time. Vodiro runs hold the workspace while
// they work; a backup or restore is refused while any run holds it, and a run waits for one that
// is copying already.
class WorkspaceBackupService {
public:
    // Held by a run for as long as it works on the workspace. Move-only.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(std::shared_ptr<std::atomic<int>> holders) : holders_(std::move(holders)) { ++*holders_; }
        Hold(Hold&& other) noexcept = default;
        Hold& operator=(Hold&& other) noexcept {
            release();
            holders_ = std::move(other.holders_);
            return *this;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }

    private:
        void release() {
            if (holders_) --*holders_;
            holders_.reset();
        }
        std::shared_ptr<std::atomic<int>> holders_;
    };

    // `queue`: where the copies run, one at a time; a queue of its own when null.
    WorkspaceBackupService(MainLoop& loop, std::shared_ptr<StorageManager> storage,
                           std::shared_ptr<SerialQueue> queue = nullptr);

    // Blocks until a backup or restore that is copying now has finished (one still waiting in the
    // queue is refused instead), so a run never works on a half-restored workspace. Call it off
    // the loop.
    Hold holdWorkspace() {
        Hold hold(holders_);
        queue_->sync([] {});
        return hold;
    }
    // Any thread.
    bool isWorkspaceHeld() const { return holders_->load() > 0; }

    // The path of a new backup of the configured workspace. Throws CoworkError(invalidWorkspace),
    // WorkspaceBusyError or the copy's error.
    Task<std::string> backup();
    // The backup copied back over the workspace after moving the current state into a redo
    // folder; the user-facing result. Throws as backup().
    Task<std::string> restore(std::string backupPath);

private:
    MainLoop& loop_;
    std::shared_ptr<StorageManager> storage_;
    std::shared_ptr<std::atomic<int>> holders_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace corvanta::cowork
