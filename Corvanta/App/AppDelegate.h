#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "App/AppState.h"
#include "Dashboard/DashboardActions.h"
#include "Dashboard/DashboardContext.h"
#include "Input/Views/InputHudController.h"
#include "Platform/FilePicker.h"
#include "Platform/Updater.h"

class QSystemTrayIcon;
class QMenu;
class QMessageBox;

namespace corvanta {

class NotesAccess;

// The application shell: owns the composition root and the updater, builds the tray icon and its
// menu, opens the dashboard and feature-tour windows (one of each at a time), and runs the launch
// sequence and the termination flush. Main thread only.
class AppDelegate : public QObject, public StatusIconSink, public DashboardActions {
    Q_OBJECT

public:
    static constexpr int dashboardWidth = 920;
    static constexpr int dashboardHeight = 600;
    static constexpr int featureTourWidth = 860;
    static constexpr int featureTourHeight = 520;

    AppDelegate(std::unique_ptr<AppState> appState, std::unique_ptr<Updater> updater, QObject* parent = nullptr);
    ~AppDelegate() override;

    AppState& appState() { return *appState_; }

    // Tray icon and menu, hotkey listener, scenes, the "openDashboard" notification, the dashboard
    // window, then a quiet update check.
    void applicationDidFinishLaunching();
    // Pushes the local profile to the account (at most one push at a time, and none when nothing
    // changed since a recent one); failures are ignored.
    void applicationDidBecomeActive();
    // Writes the stores at once and stops the hotkey listener; returns the steps in order. Runs
    // once: later calls do nothing.
    std::vector<std::string> applicationWillTerminate();

    // Sets the tray icon for a state symbol ("key.fill", "mic.fill", ...).
    void setStatusIcon(const std::string& symbolName);
    void setStatusSymbol(const std::string& symbolName) override { setStatusIcon(symbolName); }

    void openDashboard();
    // Opens or fronts the dashboard on its History page.
    void openHistory();
    void openFeatureDemo() override;
    void openAbout();
    // Asks the updater and shows its answer in a message box that does not block the loop.
    void checkForUpdates() override;
    void quitApp();

    QSystemTrayIcon* statusItem() const { return statusItem_; }
    QMenu* statusMenu() const { return statusMenu_.get(); }
    QWidget* dashboardWindow() const { return dashboardWindow_; }
    QWidget* featureShowcaseWindow() const { return featureShowcaseWindow_; }
    const std::string& statusSymbol() const { return statusSymbol_; }

    // The services the dashboard's views reach; its top-bar actions come back to this delegate.
    DashboardContext dashboardContext();

private:
    void buildStatusItem();
    // Fronts the window in `field`, or makes one with `make` (deleted on close), sized and centred.
    void showWindow(QPointer<QWidget>& field, int width, int height, const std::function<QWidget*()>& make);

    std::unique_ptr<AppState> appState_;
    std::unique_ptr<Updater> updater_;
    std::shared_ptr<SettingsPaneOpener> paneOpener_;
    std::shared_ptr<PersonaProfileBuilder> personas_;  // the persona service as the sheets reach it
    std::shared_ptr<FilePicker> filePicker_;
    std::shared_ptr<SettingsChangeRelay> settingsChanges_;  // the dashboard pages' refreshes
    std::shared_ptr<NotesAccess> notesAccess_;
    QSystemTrayIcon* statusItem_ = nullptr;
    std::unique_ptr<QMenu> statusMenu_;
    QPointer<QWidget> dashboardWindow_;
    QPointer<QWidget> featureShowcaseWindow_;
    QPointer<QMessageBox> updateAnswer_;
    std::string statusSymbol_;
    Subscription openDashboardSubscription_;
    bool terminated_ = false;
};

}  // namespace corvanta
