#include "Storage/StorageManager.h"

#include "Foundation/AtomicFile.h"
#include "Foundation/Identifiers.h"
#include "Foundation/ImageKit.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Storage/Personas.h"
#include "Storage/WorkspaceBookmark.h"

#include <algorithm>
#include <cerrno>

namespace corvanta {
namespace fs = std::filesystem;

namespace {

constexpr const char* kLogTag = "Storage";
constexpr mode_t kPrivateFileMode = 0600;

// The secret-store key of a secret member of the settings record.
std::string recordSecretKey(std::string_view member) {
    return std::string(StorageManager::kSettingsKey) + "." + std::string(member);
}

bool isSecretDefaultsKey(std::string_view key) {
    const auto& keys = StorageManager::kSecretDefaultsKeys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// ---- Image files kept in the application-support folder ----

// One image setting and the names this manager gives its files: a fixed name, or the prefix
// followed by a UUID, "." and a lower-case extension.
struct ImageSlot {
    std::string AppSettings::*field;
    std::string_view prefix;
    bool fixedName;
};

constexpr ImageSlot kHudBackgroundSlot{&AppSettings::inputHudBackgroundImagePath, "input-hud-background-", false};
constexpr ImageSlot kHudSymbolSlot{&AppSettings::inputHudSymbolImagePath, "input-hud-symbol-", false};
constexpr ImageSlot kNotchBackgroundSlot{&AppSettings::notchBackgroundImagePath,
                                         StorageManager::kNotchBackgroundFileName, true};

bool isPlainExtension(std::string_view extension) {
    return !extension.empty() && extension.size() <= 16 &&
           std::all_of(extension.begin(), extension.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

bool isGeneratedName(std::string_view name, const ImageSlot& slot) {
    if (slot.fixedName) return name == slot.prefix;
    constexpr std::size_t uuidLength = 36;
    if (!name.starts_with(slot.prefix)) return false;
    name.remove_prefix(slot.prefix.size());
    return name.size() > uuidLength + 1 && parseUuid(name.substr(0, uuidLength)) && name[uuidLength] == '.' &&
           isPlainExtension(name.substr(uuidLength + 1));
}

// A name that stays inside the folder it is appended to.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

StorageManager::StorageManager(Dependencies dependencies)
    : paths_(std::move(dependencies.paths)),
      loop_(dependencies.loop),
      secretStore_(std::move(dependencies.secretStore)),
      defaultScenes_(std::move(dependencies.defaultScenes)) {
    if (auto prepared = prepareApplicationSupportFolder(paths_); !prepared)
        log(kLogTag, "application-support folder unavailable: " + prepared.error().message);
    loadDefaults();
    loadScenes();
}

StorageManager::~StorageManager() = default;

// ---- Loading ------------------------------------------------------------------------------------

void StorageManager::loadDefaults() {
    const fs::path file = paths_.defaultsFile();
    auto setAside = [&](const std::string& reason) {
        log(kLogTag, "defaults.json " + reason + "; using defaults");
        if (auto moved = moveAsideCorrupt(file)) {
            log(kLogTag, "kept the unreadable file as " + moved->filename().string());
        } else {
            defaultsWritable_ = false;
            log(kLogTag, "defaults.json will not be saved: " + moved.error().message);
        }
    };

    Json stored = Json::object();
    removeStaleTemporaryFiles(file);
    if (Expected<std::string> contents = readFile(file); !contents) {
        if (contents.error().errorNumber != ENOENT) setAside("cannot be read: " + contents.error().message);
    } else if (Expected<Json> parsed = parseJson(*contents); !parsed || !parsed->is_object()) {
        setAside(parsed ? std::string("is not a JSON object") : "does not decode: " + parsed.error().message);
    } else {
        stored = std::move(*parsed);
    }

    Json record = Json::object();
    bool rewrite = false;
    for (auto& [key, value] : stored.items()) {
        if (key != kSettingsKey) {
            defaultsValues_.emplace(key, std::move(value));
        } else if (value.is_object()) {
            record = std::move(value);
        } else {
            // The other entries (the API keys among them) stay; the next save writes them back.
            setAside("holds a settings record that is not an object");
            rewrite = true;
        }
    }

    rewrite = loadSecrets(record) || rewrite;
    AppSettings settings = appSettingsFromJSON(record);
    normalize(settings);
    savedSettings_ = settings;
    settings_.set(std::move(settings));
    if (rewrite) scheduleDefaultsWrite();
}

// Fills in the secrets the file does not hold from the secret store and notes what the store
// holds. Returns true when the file and the store disagree in a way the next save resolves: a
// secret in the clear (it moves into the store) or an emptied one the store still holds.
bool StorageManager::loadSecrets(Json& record) {
    if (!secretStore_ || !secretStore_->isAvailable()) return false;
    bool needsSave = false;
    auto merge = [&](const std::string& storeKey, const Json* inFile, const std::function<void(std::string)>& fill) {
        const SecretStore::Lookup lookup = secretStore_->get(storeKey);
        const bool held = lookup.status == SecretStore::Status::ok;
        if (held) secretStoreHolds_[storeKey] = lookup.value;
        if (inFile) {
            const bool inClear = !asString(*inFile).value_or("").empty();
            needsSave = needsSave || inClear || held;
        } else if (held) {
            fill(lookup.value);
        }
    };
    for (std::string_view key : kSecretDefaultsKeys) {
        const std::string name(key);
        auto found = defaultsValues_.find(name);
        merge(name, found == defaultsValues_.end() ? nullptr : &found->second,
              [&](std::string value) { defaultsValues_[name] = std::move(value); });
    }
    for (std::string_view member : kAppSettingsSecretKeys) {
        const std::string name(member);
        merge(recordSecretKey(member), findMember(record, name),
              [&](std::string value) { record[name] = std::move(value); });
    }
    return needsSave;
}

void StorageManager::loadScenes() {
    const fs::path file = paths_.applicationSupportFolder / kScenesFileName;
    bool mayWrite = true;
    std::optional<std::vector<SceneConfig>> scenes;

    removeStaleTemporaryFiles(file);
    if (Expected<std::string> contents = readFile(file); !contents) {
        if (contents.error().errorNumber != ENOENT) {
            log(kLogTag, "scenes.json cannot be read: " + contents.error().message);
            mayWrite = static_cast<bool>(moveAsideCorrupt(file));
        }
    } else {
        Expected<Json> parsed = parseJson(*contents);
        if (parsed) scenes = sceneConfigsFromJSON(*parsed);
        if (!scenes) {
            log(kLogTag, "scenes.json does not decode; using the default scenes");
            auto moved = moveAsideCorrupt(file);
            if (moved) log(kLogTag, "kept the unreadable file as " + moved->filename().string());
            mayWrite = static_cast<bool>(moved);
        }
    }

    if (!scenes) {
        scenes = defaultScenes_ ? defaultScenes_() : std::vector<SceneConfig>();
        // Written at once, so the scenes keep their ids from one start to the next.
        if (mayWrite && !scenes->empty()) {
            queue_.async([file, json = toJSON(*scenes)] {
                if (auto written = writeFileAtomically(file, dumpPretty(json), kPrivateFileMode); !written)
                    log(kLogTag, "Failed to save scenes: " + written.error().message);
            });
        }
    }
    scenes_.set(std::move(*scenes));
}

// ---- Settings -----------------------------------------------------------------------------------

Subscription StorageManager::subscribeSettings(std::function<void(const AppSettings&)> callback) {
    return settings_.subscribe(std::move(callback));
}

void StorageManager::announceChange() { changes_.notify(); }

void StorageManager::setSettings(AppSettings settings) { applySettings(std::move(settings)); }

void StorageManager::applySettings(AppSettings settings) {
    announceChange();
    settings_.set(std::move(settings));
}

void StorageManager::updateSettings(const std::function<void(AppSettings&)>& change) {
    AppSettings next = settings_.value();
    change(next);
    applySettings(std::move(next));
}

void StorageManager::changeSettingsAndSave(const std::function<void(AppSettings&)>& change) {
    updateSettings(change);
    saveSettings();
}

void StorageManager::saveSettings() {
    if (!onLoopThread()) {
        loop_.link()->post([this, alive = std::weak_ptr<int>(alive_)] {
            if (alive.lock()) saveSettings();
        });
        return;
    }
    savedSettings_ = settings_.value();
    scheduleDefaultsWrite();
}

void StorageManager::flushSettings() {
    if (!onLoopThread()) {
        loop_.link()->post([this, alive = std::weak_ptr<int>(alive_)] {
            if (alive.lock()) flushSettings();
        });
        return;
    }
    savedSettings_ = settings_.value();
    scheduleDefaultsWrite();
    debouncer_.flush();
}

Subscription StorageManager::subscribeChanges(std::function<void()> callback) {
    return changes_.subscribe(std::move(callback));
}

void StorageManager::publishChange() {
    loop_.link()->post([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) announceChange();
    });
}

// ---- User defaults ------------------------------------------------------------------------------

std::optional<std::string> StorageManager::UserDefaults::string(std::string_view key) const {
    auto found = owner_.defaultsValues_.find(key);
    if (found == owner_.defaultsValues_.end()) return std::nullopt;
    return asString(found->second);
}

void StorageManager::UserDefaults::setString(std::string_view key, std::string value) {
    if (key == kSettingsKey) return;  // the record is written through the settings only
    owner_.defaultsValues_.insert_or_assign(std::string(key), Json(std::move(value)));
    owner_.scheduleDefaultsWrite();
}

void StorageManager::UserDefaults::removeObject(std::string_view key) {
    auto found = owner_.defaultsValues_.find(key);
    if (found == owner_.defaultsValues_.end()) return;
    owner_.defaultsValues_.erase(found);
    owner_.scheduleDefaultsWrite();
}

// ---- Saving the defaults file -------------------------------------------------------------------

void StorageManager::scheduleDefaultsWrite() {
    debouncer_.schedule([this, snapshot = DefaultsSnapshot{savedSettings_, defaultsValues_}] { writeDefaults(snapshot); });
}

void StorageManager::writeDefaults(const DefaultsSnapshot& snapshot) {
    if (!defaultsWritable_) return;
    const bool storeUsable = secretStore_ && secretStore_->isAvailable();

    Json file = Json::object();
    for (const auto& [key, value] : snapshot.values) {
        if (storeUsable && isSecretDefaultsKey(key) && value.is_string() &&
            keepInSecretStore(key, value.get<std::string>()))
            continue;
        file[key] = value;
    }
    Json record = toJSON(snapshot.settings);
    for (std::string_view member : kAppSettingsSecretKeys) {
        if (storeUsable && keepInSecretStore(recordSecretKey(member), getString(record, member, "")))
            record.erase(std::string(member));
    }
    if (storeUsable) forgetRemovedSecrets(snapshot);
    file[std::string(kSettingsKey)] = std::move(record);

    if (auto written = writeFileAtomically(paths_.defaultsFile(), dumpPretty(file), kPrivateFileMode); !written)
        log(kLogTag, "Failed to save settings: " + written.error().message);
}

// Puts a non-empty value into the secret store (unless it already holds it) and reports whether
// the store now holds it. Empty values are no secrets: any stored item is removed and the caller
// keeps the empty text in the file.
bool StorageManager::keepInSecretStore(const std::string& key, const std::string& value) {
    auto held = secretStoreHolds_.find(key);
    if (value.empty()) {
        if (held != secretStoreHolds_.end() && secretStore_->remove(key) == SecretStore::Status::ok)
            secretStoreHolds_.erase(held);
        return false;
    }
    if (held != secretStoreHolds_.end() && held->second == value) return true;
    if (secretStore_->set(key, value) != SecretStore::Status::ok) {
        log(kLogTag, "the secret store did not take \"" + key + "\"; it stays in the owner-only defaults file");
        return false;
    }
    secretStoreHolds_.insert_or_assign(key, value);
    return true;
}

// Removes from the secret store the user-defaults secrets whose entry was removed.
void StorageManager::forgetRemovedSecrets(const DefaultsSnapshot& snapshot) {
    for (std::string_view key : kSecretDefaultsKeys) {
        auto held = secretStoreHolds_.find(key);
        if (held == secretStoreHolds_.end() || snapshot.values.contains(key)) continue;
        if (secretStore_->remove(key) == SecretStore::Status::ok) secretStoreHolds_.erase(held);
    }
}

// ---- Scenes and derived settings ----------------------------------------------------------------

Subscription StorageManager::subscribeScenes(std::function<void(const std::vector<SceneConfig>&)> callback) {
    return scenes_.subscribe(std::move(callback));
}

ScreenshotMode StorageManager::screenshotModeSetting() const {
    return screenshotModeFromSetting(settings_.value().screenshotMode);
}

// ---- Image files --------------------------------------------------------------------------------

std::optional<fs::path> StorageManager::storedImage(const std::string& recordedName) const {
    const std::string name = text::trimmed(recordedName);
    if (!isPlainFileName(name)) return std::nullopt;
    const fs::path file = paths_.applicationSupportFolder / name;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    return file;
}

std::optional<fs::path> StorageManager::inputHudBackgroundImageURL() const {
    return storedImage(settings_.value().inputHudBackgroundImagePath);
}

std::optional<fs::path> StorageManager::inputHudSymbolImageURL() const {
    return storedImage(settings_.value().inputHudSymbolImagePath);
}

std::optional<fs::path> StorageManager::notchBackgroundImageURL() const {
    return storedImage(settings_.value().notchBackgroundImagePath);
}

namespace {

// Deletes the recorded file when its name is one the slot generates; anything else is left alone.
void deleteSlotFile(const fs::path& folder, const std::string& recordedName, const ImageSlot& slot) {
    const std::string name = text::trimmed(recordedName);
    if (!isGeneratedName(name, slot)) return;
    std::error_code error;
    const fs::path file = folder / name;
    if (fs::is_directory(fs::symlink_status(file, error))) return;
    fs::remove(file, error);  // a failed deletion changes nothing for the caller
}

// Writes the image file of a slot and records it: the previous file of the slot is deleted, the
// setting names the new file, and the settings are saved. nullopt, settings unchanged, when the
// write fails.
std::optional<fs::path> writeSlotFile(StorageManager& storage, std::string_view bytes, const ImageSlot& slot,
                                      std::string_view extension) {
    const std::string name =
        slot.fixedName ? std::string(slot.prefix) : std::string(slot.prefix) + makeUuid() + "." + std::string(extension);
    const fs::path folder = storage.applicationSupportFolder();
    const fs::path file = folder / name;
    if (auto written = writeFileAtomically(file, bytes, kPrivateFileMode); !written) {
        log(kLogTag, "Failed to save image: " + written.error().message);
        return std::nullopt;
    }
    const std::string previous = storage.settings().*slot.field;
    if (text::trimmed(previous) != name) deleteSlotFile(folder, previous, slot);
    storage.updateSettings([&](AppSettings& settings) { settings.*slot.field = name; });
    storage.saveSettings();
    return file;
}

void removeSlotFile(StorageManager& storage, const ImageSlot& slot) {
    deleteSlotFile(storage.applicationSupportFolder(), storage.settings().*slot.field, slot);
    storage.updateSettings([&](AppSettings& settings) { (settings.*slot.field).clear(); });
    storage.saveSettings();
}

}  // namespace

std::optional<fs::path> StorageManager::saveInputHudBackgroundImage(std::string_view bytes) {
    Expected<QImage> image = decodeImage(bytes);
    if (!image) return std::nullopt;
    Expected<std::string> png = encodePng(*image);
    if (!png) return std::nullopt;
    return writeSlotFile(*this, *png, kHudBackgroundSlot, "png");
}

void StorageManager::removeInputHudBackgroundImage() { removeSlotFile(*this, kHudBackgroundSlot); }

std::optional<fs::path> StorageManager::saveInputHudSymbolImage(std::string_view bytes,
                                                                std::optional<std::string_view> fileExtension) {
    std::string extension = text::lowercased(text::trimmed(fileExtension.value_or("")));
    if (!isPlainExtension(extension)) extension = "png";
    return writeSlotFile(*this, bytes, kHudSymbolSlot, extension);
}

void StorageManager::removeInputHudSymbolImage() { removeSlotFile(*this, kHudSymbolSlot); }

std::optional<fs::path> StorageManager::saveNotchBackgroundImage(std::string_view bytes) {
    std::optional<std::string> png;
    if (Expected<QImage> image = decodeImage(bytes)) {
        if (Expected<std::string> encoded = encodePng(*image)) png = std::move(*encoded);
    }
    return writeSlotFile(*this, png ? std::string_view(*png) : bytes, kNotchBackgroundSlot, "png");
}

void StorageManager::removeNotchBackgroundImage() { removeSlotFile(*this, kNotchBackgroundSlot); }

// ---- Vodiro workspace ---------------------------------------------------------------------------

void StorageManager::setCoworkWorkspace(const std::optional<fs::path>& folder) {
    changeSettingsAndSave([&](AppSettings& settings) {
        if (!folder) {
            settings.coworkWorkspacePath.clear();
            settings.coworkWorkspaceBookmark.reset();
            return;
        }
        std::error_code error;
        fs::path path = fs::absolute(*folder, error).lexically_normal();
        if (!path.has_filename() && path != path.root_path()) path = path.parent_path();  // no trailing "/"
        settings.coworkWorkspacePath = path.string();
        settings.coworkWorkspaceBookmark = makeWorkspaceBookmark(path);
    });
}

void StorageManager::clearCoworkWorkspaceBookmark() {
    changeSettingsAndSave([](AppSettings& settings) { settings.coworkWorkspaceBookmark.reset(); });
}

// ---- Personas -----------------------------------------------------------------------------------

std::optional<CloneRole> StorageManager::activeCloneRole() const { return corvanta::activeCloneRole(settings_.value()); }

void StorageManager::activateCloneRole(std::optional<std::string> id) {
    changeSettingsAndSave([&](AppSettings& settings) { corvanta::activateCloneRole(settings, std::move(id)); });
}

void StorageManager::upsertCloneRole(const CloneRole& role, bool activate) {
    changeSettingsAndSave([&](AppSettings& settings) { corvanta::upsertCloneRole(settings, role, activate); });
}

void StorageManager::updateCloneRole(const CloneRole& role) {
    changeSettingsAndSave([&](AppSettings& settings) { corvanta::updateCloneRole(settings, role); });
}

void StorageManager::deleteCloneRole(std::string_view id) {
    changeSettingsAndSave([&](AppSettings& settings) { corvanta::deleteCloneRole(settings, id); });
}

void StorageManager::ensurePrimaryCloneRole() {
    AppSettings next = settings_.value();
    if (!corvanta::ensurePrimaryCloneRole(next, std::chrono::system_clock::now())) return;
    applySettings(std::move(next));
    saveSettings();
}

void StorageManager::updateActiveCloneRole(std::optional<std::string> systemPrompt,
                                           std::optional<std::string> languageStyle, TimePoint updatedAt) {
    changeSettingsAndSave([&](AppSettings& settings) {
        corvanta::updateActiveCloneRole(settings, std::move(systemPrompt), std::move(languageStyle), updatedAt);
    });
}

}  // namespace corvanta
