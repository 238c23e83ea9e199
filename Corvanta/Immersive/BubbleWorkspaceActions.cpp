#include "Immersive/BubbleWorkspaceActions.h"

#include "Immersive/ImmersiveViewRules.h"

namespace corvanta::immersive {

std::shared_ptr<BubbleWorkspaceActions> BubbleWorkspaceActions::create(MainLoop& loop, WorkspaceBackupAccess access) {
    return std::shared_ptr<BubbleWorkspaceActions>(new BubbleWorkspaceActions(loop, std::move(access)));
}

bool BubbleWorkspaceActions::canBackup(bool vodiroTurnProcessing) const {
    const bool held = access_.isWorkspaceHeld && access_.isWorkspaceHeld();
    return !state.value().isWorking && !vodiroTurnProcessing && !held;
}

bool BubbleWorkspaceActions::canRedo(bool vodiroTurnProcessing) const {
    return canBackup(vodiroTurnProcessing) && state.value().completionBackupPath.has_value();
}

void BubbleWorkspaceActions::backup(const ImmersiveChatMessage& message, bool e) {
    if (!hasWorkspace(message) || state.value().isWorking || !access_.backup) return;
    BubbleWorkspaceState next = state.value();
    next.isWorking = true;
    next.status = BubbleTexts::backingUp(e);
    state.set(next);
    spawn(loop_, run(weak_from_this(), access_.backup(), true, e));
}

void BubbleWorkspaceActions::restore(const ImmersiveChatMessage& message, bool e) {
    BubbleWorkspaceState next = state.value();
    if (!hasWorkspace(message) || !next.completionBackupPath) {
        next.status = BubbleTexts::backupFirst(e);
        state.set(next);
        return;
    }
    if (next.isWorking || !access_.restore) return;
    next.isWorking = true;
    next.status = BubbleTexts::restoring(e);
    state.set(next);
    spawn(loop_, run(weak_from_this(), access_.restore(*next.completionBackupPath), false, e));
}

Task<void> BubbleWorkspaceActions::run(std::weak_ptr<BubbleWorkspaceActions> weak, Task<std::string> work,
                                       bool isBackup, bool e) {
    std::optional<std::string> result;
    std::string failure;
    try {
        result = co_await std::move(work);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    auto self = weak.lock();
    if (!self) co_return;
    BubbleWorkspaceState next = self->state.value();
    next.isWorking = false;
    if (!result) {
        next.status = (isBackup ? BubbleTexts::backupFailed(e) : BubbleTexts::restoreFailed(e)) + failure;
    } else if (isBackup) {
        next.completionBackupPath = *result;
        next.status = BubbleTexts::backupCreated(e);
    } else {
        next.status = *result;
    }
    self->state.set(next);
}

}  // namespace corvanta::immersive
