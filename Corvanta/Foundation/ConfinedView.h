#pragma once

// The root a confined program sees when it is kept from the user's session
// (Confinement::isolateSession): the plan, worked out before the start from the confinement and
// the system (what is shown, where, and how), and its building in the keeper's mount namespace
// (the entries' mounts, the devices, /proc). Used only by Subprocess.cpp and ConfinedSpawn.cpp.

#include "Foundation/ConfinedSpawn.h"

#include <optional>
#include <string>
#include <vector>

namespace corvanta::process::detail {

// The program's own root (KeeperPlan::view). Whether the view is whole: a writable folder that is
// or holds one of the session's folders (the home folder as a workspace, say) shows that folder as
// it is, sockets and all.
struct ViewPlan {
    struct Owned {
        std::string path;
        KeeperPlan::ViewKind kind;
        std::string text;  // the link target, the source or the options (ViewEntry)
    };
    std::vector<Owned> owned;
    std::vector<KeeperPlan::ViewEntry> entries;  // pointing into `owned`
    // What it shows read-only beyond the readable folders, which the program may read too.
    std::vector<std::string> alsoReadable;
    bool whole = true;
    // Files opened while planning, shown through their descriptors (an entry's source
    // /proc/self/fd/<n>, which the keeper inherits); closed with the plan.
    std::vector<int> opened;

    ViewPlan() = default;
    ViewPlan(ViewPlan&& other) noexcept;
    ViewPlan& operator=(ViewPlan&& other) noexcept;
    ViewPlan(const ViewPlan&) = delete;
    ViewPlan& operator=(const ViewPlan&) = delete;
    ~ViewPlan();
};

// nullopt when the confinement does not say what may be read (then there is nothing to build a
// root from) or the view would have more entries than a keeper takes (the program is then not
// started: without its covers the view could show what only root may read).
// `coverRootOnly`: run by root, what only root may read in the shown folders is covered (not for a
// command under the command id, which the kernel refuses it).
std::optional<ViewPlan> viewPlan(const Confinement& confinement, bool coverRootOnly = true);

// The canonical folders without those that are or lie beneath another of them, shortest first.
std::vector<std::string> outermostFolders(std::vector<std::string> folders);

// Builds the program's root from plan.view and makes it the root of the keeper's mount namespace
// (pivot_root, then the caller's tree is let go). Runs in that namespace, after the copy-on-write
// layer is laid, so that the workspace shows the layer. `procSelf`: the program may read only its
// own /proc/self (there is no /proc of its PID namespace's own). System calls only.
bool enterView(const KeeperPlan& plan, bool ownPidNamespace, bool& procSelf);
// The index of the plan.view entry enterView is making (-1 outside the entries), for the keeper's
// launch report. Only the keeper (a process of its own) writes it.
extern int viewEntryInProgress;

}  // namespace corvanta::process::detail
