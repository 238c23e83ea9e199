#pragma once

#include <QObject>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Published.h"
#include "Kit/DashboardThemeStyle.h"
#include "Settings/PageTexts.h"

namespace corvanta {

class MainLoop;
class NotesAccess;
class StorageManager;
struct AppSettings;

// The notch island page: the master switch, the six module cards, the notes sync and its access
// check, the appearance row, the opacity and the background image. Main loop only; the access
// check and the image read run on workers and report back only while the model exists.
class NotchIslandPageModel : public QObject, public std::enable_shared_from_this<NotchIslandPageModel> {
    Q_OBJECT

public:
    enum class NotesPermissionStatus { unknown, granted, denied, error };
    // The error number of the script host for "not allowed to control the notes application".
    static constexpr int kNotAuthorizedErrorNumber = -1743;
    static constexpr double minimumOpacity = 0.3;
    static constexpr double maximumOpacity = 1.0;
    static constexpr std::string_view kNotesFolderName = "Corvanta";

    // `notesAccess` may be null (every check then ends in an error).
    static std::shared_ptr<NotchIslandPageModel> create(std::shared_ptr<StorageManager> storage, MainLoop& loop,
                                                        std::shared_ptr<NotesAccess> notesAccess);

    const AppSettings& settings() const;
    bool isEnglish() const;
    DashboardThemeStyle themeStyle() const;

    // The module cards in page order (texts in the current interface language).
    static std::array<FlagCardSpec, 6> moduleCards();
    // Any switch of the page: writes the one flag and saves.
    void setFlag(bool AppSettings::*flag, bool on);
    double opacity() const;
    void setOpacity(double opacity);  // clamped to 0.3 … 1.0

    // Sections 2, 4, 5, 6 need the island on; section 3 also its notes module.
    bool islandEnabled() const;
    bool notesSectionEnabled() const;

    // ---- Notes access ----
    bool isRequestingNotesPermission() const { return requesting_; }
    NotesPermissionStatus notesPermissionStatus() const { return status_; }
    const std::optional<std::string>& notesPermissionMessage() const { return message_; }
    // Starts one check unless one is running; bringToFront() is asked first.
    void requestNotesAccess();

    // ---- Background ----
    bool hasBackgroundImage() const;
    void restoreDefaultBackground();
    // Reads the picked file on a worker and stores it as the island's background; a file that
    // cannot be read changes nothing.
    void importBackground(const std::filesystem::path& file);

signals:
    void changed();
    // The application should come to the front (the check may make the desktop ask the user).
    void bringToFront();

private:
    NotchIslandPageModel(std::shared_ptr<StorageManager> storage, MainLoop& loop,
                         std::shared_ptr<NotesAccess> notesAccess);
    void finishCheck(std::optional<std::pair<std::string, std::optional<int>>> failure, bool isEnglish);

    std::shared_ptr<StorageManager> storage_;
    MainLoop& loop_;
    std::shared_ptr<NotesAccess> notesAccess_;
    bool requesting_ = false;
    NotesPermissionStatus status_ = NotesPermissionStatus::unknown;
    std::optional<std::string> message_;
    Subscription subscription_;
};

// The Vodiro page: the workspace folder (choose, reset, the access test with its alert) and the
// ten tool-group switches. Main loop only; the access test runs on a worker.
class ShadowPageModel : public QObject, public std::enable_shared_from_this<ShadowPageModel> {
    Q_OBJECT

public:
    // `accessTest` decides whether a folder is usable (isWorkspaceFolderAccessible by default).
    static std::shared_ptr<ShadowPageModel> create(
        std::shared_ptr<StorageManager> storage, MainLoop& loop,
        std::function<bool(const std::filesystem::path&)> accessTest = {});

    const AppSettings& settings() const;
    static std::array<FlagCardSpec, 10> featureCards();
    void setFlag(bool AppSettings::*flag, bool on);

    bool hasCustomWorkspace() const;
    std::string workspaceDisplayName() const;
    // Stores the folder at once, then tests it on a worker; a failing folder stays stored and
    // raises the alert.
    void chooseWorkspace(const std::filesystem::path& folder);
    void resetWorkspace();

    bool showsPermissionAlert() const { return showAlert_; }
    const std::optional<std::string>& permissionMessage() const { return message_; }
    // The alert's text: the message, or the default one.
    std::string alertText() const;
    void dismissAlert();

    // The page's title ("Vodiro" in six languages) and the failure message, in the interface language.
    static std::string pageTitle();
    static std::string accessFailureMessage();

signals:
    void changed();

private:
    ShadowPageModel(std::shared_ptr<StorageManager> storage, MainLoop& loop,
                    std::function<bool(const std::filesystem::path&)> accessTest);

    std::shared_ptr<StorageManager> storage_;
    MainLoop& loop_;
    std::function<bool(const std::filesystem::path&)> accessTest_;
    bool showAlert_ = false;
    std::optional<std::string> message_;
    Subscription subscription_;
};

}  // namespace corvanta
