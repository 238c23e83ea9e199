#include "Storage/HistoryManager.h"

#include "Foundation/AtomicFile.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Storage/WritingStyle.h"

#include <algorithm>
#include <cerrno>

namespace corvanta {
namespace fs = std::filesystem;

namespace {

constexpr const char* kLogTag = "History";
constexpr mode_t kFileMode = 0600;

bool isSuffixCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isValidSuffix(std::string_view suffix) {
    return suffix.size() <= 64 && std::all_of(suffix.begin(), suffix.end(), isSuffixCharacter);
}

// "<UUID>.jpg" or "<UUID>-<suffix>.jpg", the only names saveHistoryImage() produces.
bool isGeneratedImageName(std::string_view name) {
    constexpr std::string_view extension = ".jpg";
    constexpr std::size_t uuidLength = 36;
    if (name.size() < uuidLength + extension.size() || !name.ends_with(extension)) return false;
    if (!parseUuid(name.substr(0, uuidLength))) return false;
    std::string_view rest = name.substr(uuidLength, name.size() - uuidLength - extension.size());
    if (rest.empty()) return true;
    return rest.size() > 1 && rest.front() == '-' && isValidSuffix(rest.substr(1));
}

std::vector<HistoryEntry> decodeEntries(const Json& array, std::size_t& unreadable) {
    std::vector<HistoryEntry> entries;
    entries.reserve(array.size());
    for (const Json& element : array) {
        if (auto entry = historyEntryFromJSON(element)) {
            entries.push_back(std::move(*entry));
        } else {
            ++unreadable;
        }
    }
    return entries;
}

}  // namespace

struct HistoryManager::LoadResult {
    std::vector<HistoryEntry> entries;
};

HistoryManager::HistoryManager(fs::path storageDirectory, int maxEntries, MainLoop& loop)
    : storageDirectory_(std::move(storageDirectory)), maxEntries_(std::max(0, maxEntries)), loop_(loop) {
    startLoading();
}

HistoryManager::~HistoryManager() = default;

fs::path HistoryManager::imagesDirectory() const { return storageDirectory_ / kImagesFolderName; }

Subscription HistoryManager::subscribe(EntriesCallback callback) { return entries_.subscribe(std::move(callback)); }

// ---- Loading --------------------------------------------------------------------------------

void HistoryManager::startLoading() {
    auto result = std::make_shared<LoadResult>();
    loadResult_ = result;
    const fs::path file = storageDirectory_ / kFileName;
    queue_.async([this, file, result, link = loop_.link(), alive = std::weak_ptr<int>(alive_)] {
        auto setAside = [&](const std::string& reason) {
            log(kLogTag, "history.json " + reason);
            if (auto moved = moveAsideCorrupt(file)) {
                log(kLogTag, "kept the unreadable file as " + moved->filename().string());
            } else {
                writingDisabled_ = true;
                log(kLogTag, "history.json will not be saved: " + moved.error().message);
            }
        };

        removeStaleTemporaryFiles(file);
        Expected<std::string> contents = readFile(file);
        if (!contents) {
            if (contents.error().errorNumber != ENOENT) setAside("cannot be read: " + contents.error().message);
        } else if (Expected<Json> parsed = parseJson(*contents); !parsed || !parsed->is_array()) {
            setAside(parsed ? std::string("is not a list of entries") : "does not decode: " + parsed.error().message);
        } else {
            std::size_t unreadable = 0;
            result->entries = decodeEntries(*parsed, unreadable);
            if (unreadable > 0) setAside("has " + std::to_string(unreadable) + " unreadable entries");
        }
        link->post([this, alive] {
            if (alive.lock()) applyLoaded();
        });
    });
}

void HistoryManager::applyLoaded() {
    if (loaded_) return;
    loaded_ = true;
    std::vector<HistoryEntry> loaded = std::move(loadResult_->entries);
    loadResult_.reset();

    std::vector<HistoryEntry> merged = entries_.value();  // added before the load, newest first
    std::vector<HistoryEntry> removed;
    for (HistoryEntry& entry : loaded) {
        const bool dropped = clearedBeforeLoad_ || deletedBeforeLoad_.contains(entry.id) ||
                             std::any_of(merged.begin(), merged.end(),
                                         [&](const HistoryEntry& kept) { return kept.id == entry.id; });
        (dropped ? removed : merged).push_back(std::move(entry));
    }
    trimToMaximum(merged, removed);
    const bool changedFile = !removed.empty() || saveRequestedBeforeLoad_;
    deletedBeforeLoad_.clear();
    deleteImagesOf(removed, merged);
    publish(std::move(merged));
    if (changedFile) scheduleWrite();
}

// ---- Changes --------------------------------------------------------------------------------

void HistoryManager::publish(std::vector<HistoryEntry> entries) { entries_.set(std::move(entries)); }

void HistoryManager::trimToMaximum(std::vector<HistoryEntry>& entries, std::vector<HistoryEntry>& removed) const {
    const auto limit = static_cast<std::size_t>(maxEntries_);
    if (entries.size() <= limit) return;
    std::move(entries.begin() + static_cast<std::ptrdiff_t>(limit), entries.end(), std::back_inserter(removed));
    entries.resize(limit);
}

void HistoryManager::addEntry(HistoryEntry entry) {
    std::vector<HistoryEntry> entries = entries_.value();
    entries.insert(entries.begin(), std::move(entry));
    std::vector<HistoryEntry> removed;
    trimToMaximum(entries, removed);
    deleteImagesOf(removed, entries);
    publish(std::move(entries));
    saveEntries();
}

void HistoryManager::deleteEntries(const std::set<std::string>& ids) {
    if (ids.empty()) return;
    if (!loaded_) deletedBeforeLoad_.insert(ids.begin(), ids.end());
    std::vector<HistoryEntry> kept;
    std::vector<HistoryEntry> removed;
    for (const HistoryEntry& entry : entries_.value()) (ids.contains(entry.id) ? removed : kept).push_back(entry);
    deleteImagesOf(removed, kept);
    publish(std::move(kept));
    saveEntries();
}

void HistoryManager::clearHistory() {
    if (!loaded_) clearedBeforeLoad_ = true;
    std::vector<HistoryEntry> removed = entries_.value();
    deleteImagesOf(removed, {});
    publish({});
    saveEntries();
}

bool HistoryManager::updateEntry(std::string_view id, const std::function<void(HistoryEntry&)>& change) {
    std::vector<HistoryEntry> entries = entries_.value();
    auto found = std::find_if(entries.begin(), entries.end(), [&](const HistoryEntry& entry) { return entry.id == id; });
    if (found == entries.end()) return false;
    change(*found);
    publish(std::move(entries));
    return true;
}

// ---- Saving ---------------------------------------------------------------------------------

void HistoryManager::saveEntries() {
    if (!loaded_) {
        // Writing now would replace the file with only what was added so far; the merge saves.
        saveRequestedBeforeLoad_ = true;
        return;
    }
    scheduleWrite();
}

void HistoryManager::scheduleWrite() {
    debouncer_.schedule([this, snapshot = entries_.value()] { write(snapshot); });
}

void HistoryManager::flushEntries() {
    if (std::this_thread::get_id() != loopThread_) {
        loop_.link()->post([this, alive = std::weak_ptr<int>(alive_)] {
            if (alive.lock()) flushEntries();
        });
        return;
    }
    if (!loaded_) {
        queue_.sync([] {});  // the load job was queued first, so its result is ready now
        applyLoaded();
    }
    scheduleWrite();
    debouncer_.flush();
}

void HistoryManager::write(const std::vector<HistoryEntry>& entries) {
    if (writingDisabled_) return;
    OrderedJson array = OrderedJson::array();
    for (const HistoryEntry& entry : entries) array.push_back(toJSON(entry));
    if (auto written = writeFileAtomically(storageDirectory_ / kFileName, dumpCompact(array), kFileMode); !written)
        log(kLogTag, "Failed to save history: " + written.error().message);
}

// ---- Images ---------------------------------------------------------------------------------

std::optional<std::string> HistoryManager::saveHistoryImage(std::string_view bytes, std::string_view id,
                                                           std::optional<std::string_view> suffix) {
    auto fail = [](const std::string& reason) -> std::optional<std::string> {
        log(kLogTag, "Failed to save history image: " + reason);
        return std::nullopt;
    };
    const std::optional<std::string> uuid = parseUuid(id);
    if (!uuid) return fail("the entry id is not a UUID");
    std::string name = *uuid;
    if (suffix && !suffix->empty()) {
        if (!isValidSuffix(*suffix)) return fail("the suffix may hold only letters, digits, \"_\" and \"-\"");
        name += "-" + std::string(*suffix);
    }
    name += ".jpg";
    if (auto written = writeFileAtomically(imagesDirectory() / name, bytes, kFileMode); !written)
        return fail(written.error().message);
    return std::string(kImagesFolderName) + "/" + name;
}

std::optional<fs::path> HistoryManager::imageURL(const std::optional<std::string>& path) const {
    if (!path || path->empty()) return std::nullopt;
    if (path->front() == '/') return fs::path(*path);
    return storageDirectory_ / *path;
}

void HistoryManager::deleteImagesOf(const std::vector<HistoryEntry>& removed,
                                    const std::vector<HistoryEntry>& remaining) const {
    const fs::path folder = imagesDirectory().lexically_normal();
    auto ownedFile = [&](const std::optional<std::string>& stored) -> std::optional<fs::path> {
        if (!stored || stored->empty()) return std::nullopt;
        fs::path candidate;
        if (stored->front() == '/') {
            candidate = fs::path(*stored).lexically_normal();
        } else {
            const std::string prefix = std::string(kImagesFolderName) + "/";
            if (!stored->starts_with(prefix)) return std::nullopt;
            candidate = folder / stored->substr(prefix.size());
        }
        const std::string name = candidate.filename().string();
        if (candidate.parent_path() != folder || !isGeneratedImageName(name)) return std::nullopt;
        return candidate;
    };

    std::set<fs::path> stillUsed;
    for (const HistoryEntry& entry : remaining) {
        for (const auto* stored : {&entry.outputImagePath, &entry.inputImagePath})
            if (auto file = ownedFile(*stored)) stillUsed.insert(*file);
    }
    for (const HistoryEntry& entry : removed) {
        for (const auto* stored : {&entry.outputImagePath, &entry.inputImagePath}) {
            const std::optional<fs::path> file = ownedFile(*stored);
            if (!file || stillUsed.contains(*file)) continue;
            std::error_code error;
            if (fs::is_directory(fs::symlink_status(*file, error))) continue;
            fs::remove(*file, error);
            if (error) log(kLogTag, "could not delete " + file->filename().string() + ": " + error.message());
        }
    }
}

// ---- Writing style --------------------------------------------------------------------------

std::optional<std::string> HistoryManager::styleSummary(int limit) const {
    if (limit < 1) return std::nullopt;
    std::vector<std::string_view> samples;
    for (const HistoryEntry& entry : entries_.value()) {
        if (samples.size() >= static_cast<std::size_t>(limit)) break;
        if (!text::trimmed(entry.inputText).empty()) samples.push_back(entry.inputText);
    }
    return describeWritingStyle(samples);
}

}  // namespace corvanta
