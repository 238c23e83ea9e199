#include "History/HistoryBrowser.h"

#include <algorithm>
#include <map>

#include "Foundation/Text.h"
#include "Storage/HistoryManager.h"

namespace corvanta {

const HistoryEntry* AppHistoryGroup::latestEntry() const {
    const HistoryEntry* latest = nullptr;
    for (const HistoryEntry& entry : entries) {
        if (latest == nullptr || entry.timestamp > latest->timestamp) latest = &entry;
    }
    return latest;
}

bool historyEntryMatches(const HistoryEntry& entry, std::string_view searchText) {
    if (searchText.empty()) return false;
    const auto contains = [searchText](std::string_view field) { return text::containsIgnoringCase(field, searchText); };
    return contains(entry.inputText) || contains(entry.outputText) || (entry.sceneName && contains(*entry.sceneName)) ||
           (entry.appName && contains(*entry.appName)) || (entry.windowTitle && contains(*entry.windowTitle));
}

std::vector<HistoryEntry> filterHistoryEntries(const std::vector<HistoryEntry>& entries, std::string_view searchText,
                                               std::string_view filterIntent) {
    std::vector<HistoryEntry> kept;
    for (const HistoryEntry& entry : entries) {
        if (!searchText.empty() && !historyEntryMatches(entry, searchText)) continue;
        if (!filterIntent.empty() && entry.intent != filterIntent) continue;
        kept.push_back(entry);
    }
    return kept;
}

namespace {

std::string groupKey(const HistoryEntry& entry) {
    if (entry.appBundleID && !entry.appBundleID->empty()) return "bundle:" + *entry.appBundleID;
    if (entry.appName && !entry.appName->empty()) return "name:" + *entry.appName;
    return "unknown";
}

}  // namespace

std::vector<AppHistoryGroup> groupHistoryByApp(const std::vector<HistoryEntry>& entries) {
    std::vector<AppHistoryGroup> groups;
    std::map<std::string, std::size_t> indexOfKey;
    for (const HistoryEntry& entry : entries) {
        std::string key = groupKey(entry);
        auto [found, inserted] = indexOfKey.try_emplace(key, groups.size());
        if (inserted) {
            AppHistoryGroup group;
            group.id = std::move(key);
            group.appBundleID = entry.appBundleID;
            group.displayName = entry.appName ? *entry.appName : entry.appBundleID ? *entry.appBundleID : "未知应用";
            groups.push_back(std::move(group));
        }
        groups[found->second].entries.push_back(entry);
    }
    return groups;
}

void orderHistoryGroups(std::vector<AppHistoryGroup>& groups) {
    const auto latestTime = [](const AppHistoryGroup& group) {
        const HistoryEntry* latest = group.latestEntry();
        return latest != nullptr ? latest->timestamp : TimePoint::min();
    };
    std::stable_sort(groups.begin(), groups.end(), [&](const AppHistoryGroup& a, const AppHistoryGroup& b) {
        return latestTime(a) > latestTime(b);
    });
}

std::vector<AppHistoryGroup> appHistoryGroups(const std::vector<HistoryEntry>& entries, std::string_view searchText,
                                              std::string_view filterIntent) {
    std::vector<AppHistoryGroup> groups = groupHistoryByApp(filterHistoryEntries(entries, searchText, filterIntent));
    orderHistoryGroups(groups);
    return groups;
}

std::string historyRowPreview(std::string_view inputText) {
    constexpr std::size_t kPreviewCharacters = 50;
    if (!text::hasMoreGraphemesThan(inputText, kPreviewCharacters)) return std::string(inputText);
    return text::graphemePrefix(inputText, kPreviewCharacters) + "...";
}

// ---- HistoryBrowserModel ------------------------------------------------------------------------

HistoryBrowserModel::HistoryBrowserModel(std::shared_ptr<HistoryManager> history)
    : history_(std::move(history)), groups_(std::make_shared<const std::vector<AppHistoryGroup>>()) {
    subscription_ = history_->subscribe([this](const std::vector<HistoryEntry>&) { recompute(groupsChanged); });
}

const AppHistoryGroup* HistoryBrowserModel::selectedGroup() const {
    if (!selectedAppID_) return nullptr;
    for (const AppHistoryGroup& group : *groups_) {
        if (group.id == *selectedAppID_) return &group;
    }
    return nullptr;
}

void HistoryBrowserModel::recompute(unsigned changes) {
    auto groups = std::make_shared<const std::vector<AppHistoryGroup>>(
        appHistoryGroups(history_->entries(), searchText_, filterIntent_));
    if (*groups != *groups_) {
        groups_ = std::move(groups);
        changes |= groupsChanged;
    } else {
        changes &= ~static_cast<unsigned>(groupsChanged);
    }
    ensureSelection(changes);
    notify(changes);
}

void HistoryBrowserModel::ensureSelection(unsigned& changes) {
    std::optional<std::string> selection;
    if (!groups_->empty()) {
        const bool kept = selectedAppID_ && selectedGroup() != nullptr;
        selection = kept ? selectedAppID_ : groups_->front().id;
    }
    if (selection == selectedAppID_) return;
    selectedAppID_ = std::move(selection);
    changes |= selectionChanged;
    if (isManaging_ && !selectedEntryIDs_.empty()) {
        selectedEntryIDs_.clear();
        changes |= ticksChanged;
    }
}

void HistoryBrowserModel::notify(unsigned changes) {
    if (changes != 0 && onChange_) onChange_(changes);
}

void HistoryBrowserModel::setSearchText(std::string text) {
    if (text == searchText_) return;
    searchText_ = std::move(text);
    recompute(filterChanged);
}

void HistoryBrowserModel::setFilterIntent(std::string intent) {
    if (intent == filterIntent_) return;
    filterIntent_ = std::move(intent);
    recompute(filterChanged);
}

void HistoryBrowserModel::selectApp(std::optional<std::string> id) {
    if (id == selectedAppID_) return;
    selectedAppID_ = std::move(id);
    unsigned changes = selectionChanged;
    if (isManaging_ && !selectedEntryIDs_.empty()) {
        selectedEntryIDs_.clear();
        changes |= ticksChanged;
    }
    notify(changes);
}

void HistoryBrowserModel::setManaging(bool managing) {
    if (managing == isManaging_) return;
    isManaging_ = managing;
    unsigned changes = managingChanged;
    if (!managing && !selectedEntryIDs_.empty()) {
        selectedEntryIDs_.clear();
        changes |= ticksChanged;
    }
    notify(changes);
}

void HistoryBrowserModel::toggleEntry(const std::string& entryID) {
    if (!selectedEntryIDs_.erase(entryID)) selectedEntryIDs_.insert(entryID);
    notify(ticksChanged);
}

void HistoryBrowserModel::deleteSelectedEntries() {
    const std::set<std::string> ids = std::exchange(selectedEntryIDs_, {});
    // The store publishes the shorter list, which recomputes the groups and the selection.
    history_->deleteEntries(ids);
    notify(ticksChanged);
}

}  // namespace corvanta
