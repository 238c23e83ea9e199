#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Published.h"
#include "Storage/HistoryEntry.h"

namespace corvanta {

class HistoryManager;

// The recorded entries of one application, newest first, in the order of the filtered history.
struct AppHistoryGroup {
    std::string id;  // "bundle:<id>", "name:<name>" or "unknown"
    std::string displayName;
    std::optional<std::string> appBundleID;  // the first entry's
    std::vector<HistoryEntry> entries;

    // The entry with the latest time stamp (the earlier one in list order on a tie); null when
    // there are no entries.
    const HistoryEntry* latestEntry() const;

    friend bool operator==(const AppHistoryGroup&, const AppHistoryGroup&) = default;
};

// Whether `searchText` occurs, ignoring case but not diacritics, in the entry's input, output,
// scene name, application name or window title. An empty search text matches nothing (callers
// test for it first).
bool historyEntryMatches(const HistoryEntry& entry, std::string_view searchText);

// The entries that pass the search text (when not empty; neither trimmed nor normalised) and the
// intent filter (when not empty: the entry's intent must equal it), in stored order.
std::vector<HistoryEntry> filterHistoryEntries(const std::vector<HistoryEntry>& entries, std::string_view searchText,
                                               std::string_view filterIntent);

// One group per key ("bundle:" + a non-empty bundle id, else "name:" + a non-empty application
// name, else "unknown"), each keeping the entries' order. The display name is the first entry's
// application name when present (even empty), else its bundle id, else "未知应用". Groups come
// in the order of their first entries.
std::vector<AppHistoryGroup> groupHistoryByApp(const std::vector<HistoryEntry>& entries);

// Sorts the groups by the time stamp of their latest entries, latest first (stable; a group
// without entries counts as the distant past).
void orderHistoryGroups(std::vector<AppHistoryGroup>& groups);

// filterHistoryEntries(), groupHistoryByApp() and orderHistoryGroups() in one.
std::vector<AppHistoryGroup> appHistoryGroups(const std::vector<HistoryEntry>& entries, std::string_view searchText,
                                              std::string_view filterIntent);

// A list row's preview of an input: a text of more than 50 characters is cut to its first 50
// followed by "...".
std::string historyRowPreview(std::string_view inputText);

// The state of the History page: search text, intent filter, the selected application, manage mode
// and the entries ticked in it, with the groups derived from the history once per change.
//
// Follows the history through HistoryManager::subscribe. The selection follows these rules each
// time the list of group ids changes: none without groups; kept while its group remains; else the
// first (most recently active) group. Main loop only.
class HistoryBrowserModel {
public:
    // What a change touched; handed to the change callback as a bit set.
    enum Change : unsigned {
        groupsChanged = 1,     // the groups or their entries
        selectionChanged = 2,  // the selected application
        ticksChanged = 4,      // the ticked entries
        managingChanged = 8,   // manage mode
        filterChanged = 16,    // search text or intent filter
    };

    explicit HistoryBrowserModel(std::shared_ptr<HistoryManager> history);
    HistoryBrowserModel(const HistoryBrowserModel&) = delete;
    HistoryBrowserModel& operator=(const HistoryBrowserModel&) = delete;

    // Runs after every change with the Change bits it made.
    void setChangeHandler(std::function<void(unsigned changes)> handler) { onChange_ = std::move(handler); }

    const std::vector<AppHistoryGroup>& groups() const { return *groups_; }
    // The groups as shared, for holders that keep them past the next change.
    std::shared_ptr<const std::vector<AppHistoryGroup>> sharedGroups() const { return groups_; }
    const std::optional<std::string>& selectedAppID() const { return selectedAppID_; }
    // The selected group, null when nothing is selected.
    const AppHistoryGroup* selectedGroup() const;
    const std::string& searchText() const { return searchText_; }
    const std::string& filterIntent() const { return filterIntent_; }
    bool isManaging() const { return isManaging_; }
    const std::set<std::string>& selectedEntryIDs() const { return selectedEntryIDs_; }
    HistoryManager& history() const { return *history_; }

    void setSearchText(std::string text);
    // An IntentType raw value, or empty for every intent.
    void setFilterIntent(std::string intent);
    // Selects a group by id (the user chose a row); clears the ticks while managing.
    void selectApp(std::optional<std::string> id);
    // Entering manage mode; leaving it clears the ticks.
    void setManaging(bool managing);
    void toggleEntry(const std::string& entryID);
    // Deletes every ticked entry, also those the search now hides, without asking; clears the
    // ticks and keeps manage mode on.
    void deleteSelectedEntries();

private:
    void recompute(unsigned changes);
    void ensureSelection(unsigned& changes);
    void notify(unsigned changes);

    std::shared_ptr<HistoryManager> history_;
    Subscription subscription_;
    std::shared_ptr<const std::vector<AppHistoryGroup>> groups_;
    std::optional<std::string> selectedAppID_;
    std::string searchText_;
    std::string filterIntent_;
    bool isManaging_ = false;
    std::set<std::string> selectedEntryIDs_;
    std::function<void(unsigned)> onChange_;
};

}  // namespace corvanta
