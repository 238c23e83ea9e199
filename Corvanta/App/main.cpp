#include <QApplication>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "App/AppDelegate.h"
#include "App/LinuxPlatform.h"
#include "App/TestStoreDriver.h"
#include "Foundation/Log.h"
#include "Foundation/QtMainLoop.h"
#include "Foundation/WorkerRegistry.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/SettledLayouts.h"
#include "Platform/Linux/AtspiBridgeGuard.h"
#include "Platform/Linux/LibsecretSecretStore.h"
#include "Platform/Linux/UnavailableUpdater.h"

namespace {

// SIGINT and SIGTERM end the event loop cleanly: the handler only writes a byte to a socket pair
// (async-signal-safe); the main loop reads it and quits, which runs the termination flush.
int signalSockets[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalSockets[0], &byte, 1);
}

bool installTerminationHandlers(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) return false;
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] auto got = ::read(signalSockets[1], &byte, 1);
        QApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// How long the quit waits for the work still running.
constexpr std::chrono::seconds kWorkerBound{3};

// Asks every worker to stop and waits for them and for Qt's global pool (a pasted picture being
// encoded), at most kWorkerBound in all; returns the names of those still running. Results that
// arrive now are dropped: the event loop has returned.
std::vector<std::string> stopWorkers() {
    const auto deadline = std::chrono::steady_clock::now() + kWorkerBound;
    std::vector<std::string> left = corvanta::WorkerRegistry::shared().stopAll(kWorkerBound);
    const auto rest =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!QThreadPool::globalInstance()->waitForDone(static_cast<int>(std::max<std::int64_t>(0, rest.count())))) {
        left.emplace_back("a job of the global thread pool");
    }
    return left;
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace corvanta;
    // The settings read their secrets before the first window: the Secret Service's round trips
    // run while Qt starts up.
    auto secretStore = std::make_shared<LibsecretSecretStore>();
    secretStore->probeInBackground();

    // With no display named, Qt may stop the process while it starts: say why before. With one,
    // the check waits until Qt has connected and takes that connection as its proof.
    const char* display = std::getenv("DISPLAY");
    std::optional<DesktopSession> session;
    if (display == nullptr || *display == '\0') session = currentDesktopSession();
    if (session && !session->message.empty()) log("App", session->message);
    QApplication app(argc, argv);
    if (!session) {
        session = currentDesktopSession();
        if (!session->message.empty()) log("App", session->message);
    }
    QApplication::setApplicationName(QStringLiteral("Corvanta"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's raster engine splits each larger fill over the global thread pool, one thread a core by
    // default. The windows' fills are light (a drift frame's strips, a glass edge, a pulsing circle),
    // so waking every core for each costs more than the drawing; two threads keep some of the split
    // for a whole-window repaint. Our own work runs on pools of its own.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    // Before any window exists, so assistive tools meet every painted widget through the kit.
    corvanta::installKitAccessibility();
    // Keeps assistive tools' calls that this Qt's accessibility bridge cannot take from ending the
    // process; a control a tool focuses comes into view as one Tab reaches does, a multi-line
    // field's lines are those its editor's layout shows, and where text and controls show is read
    // once the layouts around them are settled.
    const AtspiBridgeGuard atspiBridgeGuard(
        [](QObject& focused) {
            if (auto* control = qobject_cast<QWidget*>(&focused)) corvanta::bringIntoView(*control);
        },
        [](QObject& field) -> const QTextDocument* {
            if (auto* plain = qobject_cast<QPlainTextEdit*>(&field)) return plain->document();
            if (auto* rich = qobject_cast<QTextEdit*>(&field)) return rich->document();
            return nullptr;
        },
        [](QObject& asked) {
            if (auto* widget = qobject_cast<QWidget*>(&asked)) corvanta::settleLayouts(*widget);
        });
    if (!installTerminationHandlers(app)) log("App", "could not install the termination handlers");

    QtMainLoop loop;
    AppDelegate delegate(std::make_unique<AppState>(makeLinuxPlatform(loop, *session, std::move(secretStore))),
                         std::make_unique<UnavailableUpdater>());
    QObject::connect(&app, &QApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });
    delegate.applicationDidFinishLaunching();
    // Test hook, inert unless the store kill test sets its variable (see App/TestStoreDriver.h).
    const auto testStoreDriver = startTestStoreDriverIfRequested(delegate.appState());

    // aboutToQuit has run the termination flush by the time exec() returns.
    const int status = QApplication::exec();
    if (const std::vector<std::string> left = stopWorkers(); !left.empty()) {
        // Tearing Qt down under a worker that still uses it would crash: the stores are written,
        // so the process ends here.
        for (const std::string& name : left) log("App", "still running at quit: " + name);
        log("App", "stopped");
        std::fflush(nullptr);
        std::_Exit(status);
    }
    log("App", "stopped");
    return status;
}
