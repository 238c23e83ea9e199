#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Published.h"
#include "Kit/DashboardThemeStyle.h"
#include "Platform/SystemPermissions.h"
#include "Settings/PageTexts.h"
#include "Settings/ReportsCleanup.h"

namespace corvanta {

class HistoryManager;
class MainLoop;
class PollinationsService;
class SettingsPaneOpener;
class StorageManager;
class UrlOpener;
struct AppSettings;

// The general settings page: the look, the feature switches, local storage clean-up, the MCP
// servers and the permissions with their one-time guide. (The input HUD card has its own model.)
// Every control writes one field and saves; the gateway follows the think and MCP values at once.
// Main loop only; permission reads and report clean-up run on workers.
class SettingsPageModel : public QObject, public std::enable_shared_from_this<SettingsPageModel> {
    Q_OBJECT

public:
    static constexpr std::string_view kMcpTokenKey = "ostaveil.mcpApiKey";

    struct Dependencies {
        Dependencies(std::shared_ptr<StorageManager> storageManager, MainLoop& mainLoop)
            : storage(std::move(storageManager)), loop(mainLoop) {}
        std::shared_ptr<StorageManager> storage;
        MainLoop& loop;
        PollinationsService* gateway = nullptr;  // may be null
        HistoryManager* history = nullptr;       // may be null
        std::function<void()> clearNotchConversations;
        std::function<std::set<std::filesystem::path>()> runFoldersInProgress;
        std::shared_ptr<SystemPermissions> permissions;  // may be null (all granted)
        std::shared_ptr<SettingsPaneOpener> paneOpener;  // may be null
        std::shared_ptr<UrlOpener> urlOpener;            // may be null
        TrashOperation trash = moveToDesktopTrash;
    };

    static std::shared_ptr<SettingsPageModel> create(Dependencies dependencies);

    const AppSettings& settings() const;
    bool isEnglish() const;

    // ---- Look and features ----
    DashboardThemeStyle currentTheme() const;
    // Stores the look (and, while the HUD colours follow it, its HUD colours) with one save.
    void selectTheme(DashboardThemeStyle style);
    // The Think card shows unless the vision preference is exactly "quality".
    bool showsThink() const;
    // The feature cards in page order; Think only while it shows.
    std::vector<FlagCardSpec> featureCards() const;
    // Writes the flag and saves; the think flag then reaches the gateway.
    void setFeature(bool AppSettings::*flag, bool on);

    // ---- Permissions ----
    // Reads the statuses on a worker; changed() follows. Once per page show.
    void refreshPermissions();
    // The last statuses read; nullopt until the first read has come back.
    const std::optional<SystemPermissions::Statuses>& permissions() const { return permissions_; }
    // Where the rows go: on top while anything is missing, folded at the bottom once all are there.
    bool needsPermissions() const { return permissions_ && permissions_->anyMissing(); }
    bool showsGuide() const;
    void dismissPermissionsGuide();
    void requestAccessibilityPermission();
    void requestScreenRecordingPermission();
    void requestMicrophonePermission();

    // ---- MCP ----
    void setMcpEnabled(bool on);
    // Stored as typed; the gateway gets the normalised header.
    void setMcpServers(const std::string& text);
    // The token kept in the secret store (never in the settings record); "" when none.
    std::string mcpToken() const;
    void setMcpToken(const std::string& token);
    bool showsMcpWarning() const;

    // ---- Storage ----
    std::filesystem::path reportsFolder() const;
    void openReportsFolder();
    // Trashes every run folder not in use, on a worker. What the trash refuses waits in
    // pendingDeletion() for confirmDeletion().
    void clearReports();
    bool isClearingReports() const { return clearingReports_; }
    const std::vector<std::filesystem::path>& pendingDeletion() const { return pendingDeletion_; }
    // true: deletes the waiting items for good; false: keeps them.
    void confirmDeletion(bool deleteForGood);
    void openChatFolder();
    // The history emptied and written at once, the notch conversations cleared, the history
    // images removed.
    void clearChatHistory();

signals:
    void changed();
    // The trash refused some reports: the view asks whether to delete them for good.
    void deletionConfirmationNeeded();

private:
    explicit SettingsPageModel(Dependencies dependencies);
    void openPane(int pane);

    Dependencies deps_;
    std::optional<SystemPermissions::Statuses> permissions_;
    bool clearingReports_ = false;
    std::vector<std::filesystem::path> pendingDeletion_;
    Subscription subscription_;
};

}  // namespace corvanta
