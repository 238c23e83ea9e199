#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Foundation/Task.h"
#include "Immersive/ImmersiveModel.h"

namespace corvanta::immersive {

// The workspace operations a chat bubble offers on a Vodiro result.
struct WorkspaceBackupAccess {
    std::function<Task<std::string>()> backup;                    // the new backup's path
    std::function<Task<std::string>(std::string path)> restore;   // the user-facing result
    std::function<bool()> isWorkspaceHeld;                        // a run works on the workspace
};

struct BubbleWorkspaceState {
    std::optional<std::string> completionBackupPath;
    std::optional<std::string> status;
    bool isWorking = false;

    friend bool operator==(const BubbleWorkspaceState&, const BubbleWorkspaceState&) = default;
};

// A Vodiro bubble's Backup and Redo: one backup made from the bubble, restorable again and again.
// Lives apart from the bubble's widget, so a flow that ends after the widget is gone writes only
// here. Main loop only.
class BubbleWorkspaceActions : public std::enable_shared_from_this<BubbleWorkspaceActions> {
public:
    static std::shared_ptr<BubbleWorkspaceActions> create(MainLoop& loop, WorkspaceBackupAccess access);

    Published<BubbleWorkspaceState> state;

    // Disabled while a flow of this bubble runs, while a Vodiro turn is answered, and while a run
    // holds the workspace; Redo also until a backup was made here.
    bool canBackup(bool vodiroTurnProcessing) const;
    bool canRedo(bool vodiroTurnProcessing) const;

    void backup(const ImmersiveChatMessage& message, bool isEnglish);
    void restore(const ImmersiveChatMessage& message, bool isEnglish);

private:
    BubbleWorkspaceActions(MainLoop& loop, WorkspaceBackupAccess access) : loop_(loop), access_(std::move(access)) {}
    static Task<void> run(std::weak_ptr<BubbleWorkspaceActions> weak, Task<std::string> work, bool isBackup, bool isEnglish);

    MainLoop& loop_;
    WorkspaceBackupAccess access_;
};

}  // namespace corvanta::immersive
