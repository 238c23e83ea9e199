#pragma once

#include "Capture/ScreenshotSettings.h"
#include "Foundation/Json.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Platform/SecretStore.h"
#include "Storage/AppSettings.h"
#include "Storage/CloneRole.h"
#include "Storage/SceneConfig.h"
#include "Storage/StoragePaths.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvanta {

// The settings store and the files that belong to it.
//
// The user defaults live in `defaults.json` (StoragePaths::defaultsFile()): one JSON object whose
// members are user-defaults keys; the settings record is the object under "ostaveil.settings".
// The file is written atomically with mode 0600. Secrets - the provider API keys and the MCP token
// (kSecretDefaultsKeys) and the account tokens of the record (kAppSettingsSecretKeys) - go to the
// SecretStore when one is available and are then left out of the file; without one, or when the
// store refuses a value, they stay in the owner-only file. A value found in the file wins over the
// store's (it was written while the store could not be used) and is moved into the store by the
// next save. Secret values are never logged.
//
// A defaults.json or scenes.json that cannot be decoded is moved aside ("<name>.corrupt-<time>")
// and defaults are used; a file that can neither be read nor moved aside is never written over.
//
// Main-loop only (the thread that creates the manager), except saveSettings() and flushSettings(),
// which may be called from any thread and then hop to the loop. Saves run on the manager's own
// serial queue.
class StorageManager {
public:
    static constexpr std::chrono::milliseconds kSaveDelay{350};
    static constexpr std::string_view kSettingsKey = "ostaveil.settings";
    static constexpr std::string_view kScenesFileName = "scenes.json";
    static constexpr std::string_view kNotchBackgroundFileName = "notch-background.png";
    // The keys the application uses when the user has set none of their own: the default
    // generation service's and GLM's. Empty unless configured; never compiled in.
    static constexpr std::string_view kDefaultServiceKeyEntry = "corvanta.defaultServiceApiKey";
    static constexpr std::string_view kGLMKeyEntry = "corvanta.glmApiKey";
    // The account service's publishable key (read with its other settings by the account service).
    static constexpr std::string_view kAccountPublishableKeyEntry = "corvanta.accountPublishableKey";
    // The user-defaults entries that hold secrets.
    static constexpr std::array<std::string_view, 11> kSecretDefaultsKeys = {
        "ostaveil.pollinationsApiKey", "ostaveil.openAIApiKey",      "ostaveil.geminiApiKey",
        "ostaveil.openRouterApiKey",   "ostaveil.mcpApiKey",         "ostaveil.ollamaCloudApiKey",
        "ostaveil.ollamaLocalApiKey",  "ostaveil.nvidiaApiKey",      kDefaultServiceKeyEntry,
        kGLMKeyEntry,                  kAccountPublishableKeyEntry};

    struct Dependencies {
        StoragePaths paths;
        MainLoop& loop;
        // May be null: secrets then stay in the defaults file.
        std::shared_ptr<SecretStore> secretStore;
        // The scenes to start with when scenes.json does not exist (the scene router's built-in
        // scenes); none when unset.
        std::function<std::vector<SceneConfig>()> defaultScenes;
    };

    // Prepares the application-support folder (moving an older "Ostaveil" folder into place once),
    // loads the user defaults with the settings record (normalised) and the scenes. Never fails:
    // what cannot be read is logged and replaced by defaults.
    explicit StorageManager(Dependencies dependencies);
    // Writes a pending save before returning.
    ~StorageManager();
    StorageManager(const StorageManager&) = delete;
    StorageManager& operator=(const StorageManager&) = delete;

    const StoragePaths& paths() const { return paths_; }
    const std::filesystem::path& applicationSupportFolder() const { return paths_.applicationSupportFolder; }

    // ---- Settings ----

    const AppSettings& settings() const { return settings_.value(); }
    // Hands the current record to `callback` at once, then every record assigned afterwards.
    [[nodiscard]] Subscription subscribeSettings(std::function<void(const AppSettings&)> callback);
    // Assigns the record: announces the change (subscribeChanges), then publishes it, whether or
    // not a field differs. Nothing is persisted until saveSettings().
    void setSettings(AppSettings settings);
    // Changes the record in place (typically one field) and publishes it like setSettings().
    void updateSettings(const std::function<void(AppSettings&)>& change);
    // Takes a snapshot of the current record and schedules its save 0.35 s after the last call.
    void saveSettings();
    // Writes the current record at once (waiting for it), replacing the pending save. Used at
    // termination.
    void flushSettings();

    // ---- Change announcements ----

    // Called before every change of the settings or the scenes, and for publishChange().
    [[nodiscard]] Subscription subscribeChanges(std::function<void()> callback);
    // Announces a change on the loop soon (asynchronously); used before a user-defaults entry
    // outside the record is written.
    void publishChange();

    // ---- User defaults outside the settings record ----

    class UserDefaults {
    public:
        // The string under `key`; nullopt when there is no entry (or it is not a string).
        std::optional<std::string> string(std::string_view key) const;
        // Stores the value exactly as given and schedules the defaults file's save.
        void setString(std::string_view key, std::string value);
        void removeObject(std::string_view key);

    private:
        friend class StorageManager;
        explicit UserDefaults(StorageManager& owner) : owner_(owner) {}
        StorageManager& owner_;
    };
    UserDefaults& userDefaults() { return userDefaults_; }
    const UserDefaults& userDefaults() const { return userDefaults_; }

    // ---- Scenes ----

    // The scenes of scenes.json (the default scenes, written there, when the file does not exist).
    const std::vector<SceneConfig>& scenes() const { return scenes_.value(); }
    [[nodiscard]] Subscription subscribeScenes(std::function<void(const std::vector<SceneConfig>&)> callback);

    // ---- Derived settings ----

    // screenshotMode as a ScreenshotMode; unknown texts give focusedWindow.
    ScreenshotMode screenshotModeSetting() const;

    // ---- Image files in the application-support folder ----

    // The stored image file when its setting (trimmed) is a plain file name and the file exists.
    std::optional<std::filesystem::path> inputHudBackgroundImageURL() const;
    std::optional<std::filesystem::path> inputHudSymbolImageURL() const;
    std::optional<std::filesystem::path> notchBackgroundImageURL() const;

    // Re-encodes the image as PNG under "input-hud-background-<UUID>.png", deletes the previous
    // background file, records the new name and saves. nullopt, settings unchanged, when the bytes
    // are no image or the file cannot be written.
    std::optional<std::filesystem::path> saveInputHudBackgroundImage(std::string_view bytes);
    void removeInputHudBackgroundImage();
    // Writes the bytes unchanged as "input-hud-symbol-<UUID>.<extension>" (the extension trimmed and
    // lower-cased; "png" when blank or not plain letters and digits), deletes the previous symbol
    // file, records the new name and saves. nullopt, settings unchanged, when the write fails.
    std::optional<std::filesystem::path> saveInputHudSymbolImage(std::string_view bytes,
                                                                 std::optional<std::string_view> fileExtension);
    void removeInputHudSymbolImage();
    // Writes "notch-background.png" (re-encoded as PNG; the bytes unchanged when they cannot be),
    // records its name and saves. nullopt, settings unchanged, when the write fails.
    std::optional<std::filesystem::path> saveNotchBackgroundImage(std::string_view bytes);
    void removeNotchBackgroundImage();
    // The remove functions delete a file only when the recorded name is one this manager
    // generates; any other recorded name is cleared without touching a file.

    // ---- Vodiro workspace ----

    // With a folder: records its path and a bookmark of it (none when the folder cannot be
    // examined); without: an empty path and no bookmark. Then publishes and saves.
    void setCoworkWorkspace(const std::optional<std::filesystem::path>& folder);
    // Drops the stored bookmark (the path stays) and saves.
    void clearCoworkWorkspaceBookmark();

    // ---- Personas (see Storage/Personas.h); each publishes and saves ----

    std::optional<CloneRole> activeCloneRole() const;
    void activateCloneRole(std::optional<std::string> id);
    void upsertCloneRole(const CloneRole& role, bool activate);
    void updateCloneRole(const CloneRole& role);
    void deleteCloneRole(std::string_view id);
    // Publishes and saves only when it created a role.
    void ensurePrimaryCloneRole();
    void updateActiveCloneRole(std::optional<std::string> systemPrompt, std::optional<std::string> languageStyle,
                               TimePoint updatedAt);

private:
    // What one save writes; built on the loop, written on the queue.
    struct DefaultsSnapshot {
        AppSettings settings;
        std::map<std::string, Json, std::less<>> values;
    };

    bool onLoopThread() const { return std::this_thread::get_id() == loopThread_; }
    void announceChange();
    void applySettings(AppSettings settings);
    void changeSettingsAndSave(const std::function<void(AppSettings&)>& change);

    void loadDefaults();
    bool loadSecrets(Json& record);
    void loadScenes();
    void scheduleDefaultsWrite();
    void writeDefaults(const DefaultsSnapshot& snapshot);            // queue thread
    bool keepInSecretStore(const std::string& key, const std::string& value);  // queue thread
    void forgetRemovedSecrets(const DefaultsSnapshot& snapshot);     // queue thread

    std::optional<std::filesystem::path> storedImage(const std::string& recordedName) const;

    const StoragePaths paths_;
    MainLoop& loop_;
    const std::shared_ptr<SecretStore> secretStore_;
    const std::function<std::vector<SceneConfig>()> defaultScenes_;
    const std::thread::id loopThread_ = std::this_thread::get_id();

    Published<AppSettings> settings_;
    Published<std::vector<SceneConfig>> scenes_;
    Notifier changes_;
    UserDefaults userDefaults_{*this};

    // User-defaults entries other than the record (secrets included, whatever their source).
    std::map<std::string, Json, std::less<>> defaultsValues_;
    // The record as of the last saveSettings(); what a save of the defaults file writes.
    AppSettings savedSettings_;
    // False when defaults.json could neither be read nor moved aside: it is then never written.
    bool defaultsWritable_ = true;

    // Queue thread only after construction: what the secret store holds, by key.
    std::map<std::string, std::string, std::less<>> secretStoreHolds_;

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    SerialQueue queue_{"StorageManager"};
    Debouncer debouncer_{loop_, queue_, kSaveDelay};  // last: flushed before the rest goes away
};

}  // namespace corvanta
