#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <vector>

// Clearing the agent's run reports: every run folder that no run is using goes to the desktop's
// trash; what the trash refuses is only deleted once the user has agreed that it will be gone for
// good. Blocking file work: run on a worker thread.
namespace corvanta {

// Moves one item to the trash; false when the trash refused it.
using TrashOperation = std::function<bool(const std::filesystem::path&)>;
// The user's freedesktop home trash ($XDG_DATA_HOME/Trash); false when it cannot be made or the
// item cannot be renamed into it.
bool moveToDesktopTrash(const std::filesystem::path& item);

struct ReportsCleanupResult {
    std::vector<std::filesystem::path> trashed;
    std::vector<std::filesystem::path> skippedInProgress;
    // Refused by the trash: still there, waiting for the user's answer.
    std::vector<std::filesystem::path> refused;
};

// Trashes each entry of `runsFolder` except those in `inProgress`, which must be taken after the
// folder was listed (a run's folder enters that set as it is created). A missing folder is no
// error.
ReportsCleanupResult trashReports(const std::filesystem::path& runsFolder,
                                  const std::function<std::set<std::filesystem::path>()>& inProgress,
                                  const TrashOperation& trash = moveToDesktopTrash);

// Deletes the refused items for good, each only when it lies inside `applicationSupportFolder`.
void deleteReportsForGood(const std::vector<std::filesystem::path>& items,
                          const std::filesystem::path& applicationSupportFolder);

}  // namespace corvanta
