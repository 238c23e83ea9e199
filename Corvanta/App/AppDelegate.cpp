#include "App/AppDelegate.h"

#include <QAction>
#include <QFont>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <malloc.h>

#include "Dashboard/SettingsChangeRelay.h"
#include "Dashboard/Views/DashboardView.h"
#include "Foundation/GuiKit.h"
#include "Input/HudStyle.h"
#include "Input/Views/HotkeyToastController.h"
#include "Learning/PersonaCreation.h"
#include "Notes/NotesAccess.h"
#include "Platform/SettingsPaneOpener.h"
#include "Platform/Views/QtFilePicker.h"
#include "Showcase/Views/FeatureShowcaseView.h"
#include "TextSelection/Views/ToolManagerWindow.h"

namespace corvanta {

namespace {

// The state's symbol drawn as a glyph in the palette's text colour.
QIcon statusIconFor(const std::string& symbolName) {
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QGuiApplication::palette().color(QPalette::WindowText));
    QFont font = painter.font();
    font.setPixelSize(32);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, symbolGlyph(symbolName));
    return QIcon(pixmap);
}

}  // namespace

AppDelegate::AppDelegate(std::unique_ptr<AppState> appState, std::unique_ptr<Updater> updater, QObject* parent)
    : QObject(parent), appState_(std::move(appState)), updater_(std::move(updater)) {
    // Each time the application becomes active, the local profile is pushed to the account.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) applicationDidBecomeActive();
    });
    // The browser sign-in ends in the browser: bring the dashboard back in front (the window
    // manager may refuse the focus, which is harmless).
    appState_->supabaseService().setWebSignInReturnedHandler([window = &dashboardWindow_] {
        if (QWidget* dashboard = window->data()) {
            dashboard->raise();
            dashboard->activateWindow();
        }
    });
}

AppDelegate::~AppDelegate() {
    appState_->supabaseService().setWebSignInReturnedHandler(nullptr);
    if (InputHudController* hud = appState_->inputHUDController()) hud->setStatusIconSink(nullptr);
    delete dashboardWindow_.data();
    delete featureShowcaseWindow_.data();
    delete updateAnswer_.data();
    delete statusItem_;
}

void AppDelegate::applicationDidFinishLaunching() {
    // No window of its own keeps the application alive: it lives in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    // The dashboard maps first, with its page built once the window's first frame is drawn; the
    // tray icon, the hotkey listener and the scenes follow while the window server shows it.
    showWindow(dashboardWindow_, dashboardWidth, dashboardHeight, [this] {
        return new DashboardView(dashboardContext(), DashboardTab::settings, defaultDashboardPages(), nullptr,
                                 DashboardView::PageTiming::afterFirstFrame);
    });
    buildStatusItem();
    appState_->startHotkeyListener();
    appState_->applyStoredScenes();
    openDashboardSubscription_ = appState_->subscribeOpenDashboard([this] { openDashboard(); });
    updater_->checkForUpdatesInBackground();
}

void AppDelegate::applicationDidBecomeActive() { appState_->activationPush().applicationBecameActive(); }

void AppDelegate::buildStatusItem() {
    if (statusItem_) return;
    statusItem_ = new QSystemTrayIcon(this);
    setStatusIcon("key.fill");
    statusItem_->setToolTip(QStringLiteral("Corvanta"));

    statusMenu_ = std::make_unique<QMenu>();
    const auto add = [this](const char* title, const char* key, void (AppDelegate::*action)()) {
        QAction* item = statusMenu_->addAction(QString::fromUtf8(title));
        if (key[0] != '\0') item->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + QString::fromLatin1(key)));
        connect(item, &QAction::triggered, this, action);
    };
    add("Open Dashboard", ",", &AppDelegate::openDashboard);
    add("Feature Demo", "d", &AppDelegate::openFeatureDemo);
    add("Check for Updates…", "u", &AppDelegate::checkForUpdates);
    statusMenu_->addSeparator();
    add("About Corvanta", "", &AppDelegate::openAbout);
    statusMenu_->addSeparator();
    add("Quit", "q", &AppDelegate::quitApp);
    statusItem_->setContextMenu(statusMenu_.get());
    connect(statusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) openDashboard();
    });
    statusItem_->show();
    // From now on the input HUD sets the icon for every input state.
    if (InputHudController* hud = appState_->inputHUDController()) hud->setStatusIconSink(this);
}

void AppDelegate::setStatusIcon(const std::string& symbolName) {
    if (!statusItem_) return;
    statusSymbol_ = symbolName;
    statusItem_->setIcon(statusIconFor(symbolName));
}

void AppDelegate::showWindow(QPointer<QWidget>& field, int width, int height,
                             const std::function<QWidget*()>& make) {
    if (field) {
        field->show();
        field->raise();
        field->activateWindow();
        return;
    }
    QWidget* window = make();
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A closed window takes its pages, pictures and drawing surface with it; hand the heap they
    // leave behind back to the system once the deletion has finished, or the process keeps it.
    connect(window, &QObject::destroyed, this, [] { QTimer::singleShot(0, [] { ::malloc_trim(0); }); });
    window->setWindowTitle(QString());
    window->resize(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(width / 2, height / 2));
    }
    field = window;
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::openDashboard() {
    showWindow(dashboardWindow_, dashboardWidth, dashboardHeight,
               [this] { return new DashboardView(dashboardContext(), DashboardTab::settings); });
}

void AppDelegate::openHistory() {
    if (auto* dashboard = qobject_cast<DashboardView*>(dashboardWindow_.data())) dashboard->model().select(DashboardTab::history);
    showWindow(dashboardWindow_, dashboardWidth, dashboardHeight,
               [this] { return new DashboardView(dashboardContext(), DashboardTab::history); });
}

void AppDelegate::openFeatureDemo() {
    // The tour only advances on clicks; it keeps still while the desktop asks for reduced motion.
    showWindow(featureShowcaseWindow_, featureTourWidth, featureTourHeight, [this] {
        return new showcase::FeatureShowcaseView(appState_->sharedStorageManager(), appState_->platform().loop,
                                                 {.allowsMotion = true,
                                                  .allowAutoAdvance = false,
                                                  .reduceMotion = appState_->reduceMotion()});
    });
}

void AppDelegate::openAbout() {
    QMessageBox::about(nullptr, QStringLiteral("About Corvanta"),
                       QStringLiteral("Corvanta %1").arg(QApplication::applicationVersion()));
}

void AppDelegate::checkForUpdates() {
    const std::string answer = updater_->checkForUpdates();
    delete updateAnswer_.data();  // one answer at a time
    updateAnswer_ = new QMessageBox(QMessageBox::Information, QStringLiteral("Corvanta"), QString::fromStdString(answer));
    updateAnswer_->setAttribute(Qt::WA_DeleteOnClose);
    updateAnswer_->open();
}

DashboardContext AppDelegate::dashboardContext() {
    if (!paneOpener_) paneOpener_ = std::make_shared<SettingsPaneOpener>(SettingsPaneOpener::processEnvironment());
    DashboardContext context;
    context.storage = appState_->sharedStorageManager();
    context.hotkeys = &appState_->hotkeyManager();
    context.gateway = &appState_->pollinationsService();
    context.paneOpener = paneOpener_;
    context.urlOpener = appState_->platform().urlOpener;
    context.keyboardState = appState_->platform().keyboardState;
    context.actions = this;
    context.account = appState_->sharedSupabaseService();
    context.loop = &appState_->platform().loop;
    if (!personas_) personas_ = std::make_shared<CloneServiceProfileBuilder>(appState_->cloneService());
    context.personas = personas_;
    if (!filePicker_) filePicker_ = std::make_shared<QtFilePicker>();
    context.history = appState_->sharedHistoryManager();
    context.historyConversations = appState_->historyConversations();
    context.pasteboard = appState_->platform().pasteboard;
    context.filePicker = filePicker_;
    context.sharedGateway = appState_->sharedPollinationsService();
    if (!settingsChanges_) {
        settingsChanges_ = std::make_shared<SettingsChangeRelay>(appState_->storageManager(), appState_->platform().loop);
    }
    context.changes = settingsChanges_;
    context.systemDictation = appState_->platform().systemDictation;
    context.permissions = appState_->platform().permissions;
    context.clearNotchConversations = [state = appState_.get()] { state->clearNotchConversations(); };
    context.runFoldersInProgress = [service = &appState_->coworkService()] { return service->runFoldersInProgress(); };
    context.showHotkeyStatus = [state = appState_.get()](bool enabled) {
        if (HotkeyToastController* toast = state->hotkeyStatusHUDController()) toast->showHotkeyStatus(enabled);
    };
    context.immersivePanel = appState_->immersivePanel();
    if (!notesAccess_ && appState_->platform().notesScripting) {
        notesAccess_ = std::make_shared<ScriptedNotesAccess>(appState_->platform().notesScripting);
    }
    context.notesAccess = notesAccess_;
    context.textSelection = appState_->textSelectionControl();
    context.applicationStop = appState_->applicationStop();
    context.openToolManager = [state = appState_.get()] {
        if (TextSelectionToolManagerWindowController* manager = state->textSelectionToolManagerWindowController()) {
            manager->show();
        }
    };
    return context;
}

void AppDelegate::quitApp() { QApplication::quit(); }

std::vector<std::string> AppDelegate::applicationWillTerminate() {
    if (std::exchange(terminated_, true)) return {};
    return appState_->flushForTermination();
}

}  // namespace corvanta
