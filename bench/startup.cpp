// Start-up of the application shell: from nothing to the first pass of the event loop, with the
// composition root, the tray icon, the hotkey listener and the dashboard window, on the Linux
// platform services of this session (offscreen when no display is set). Reports the process's
// resident memory once idle.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <string>

#include "App/AppDelegate.h"
#include "App/LinuxPlatform.h"
#include "Foundation/QtMainLoop.h"
#include "Platform/Linux/UnavailableUpdater.h"
#include "support/TempDir.h"

namespace {

using namespace corvanta;

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_startup";
    static char* argv[] = {name, nullptr};
    if (std::getenv("DISPLAY") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

void StartupToEventLoop(benchmark::State& state) {
    application();
    const DesktopSession session = currentDesktopSession();
    double resident = 0;
    for (auto _ : state) {
        testing::TempDir home;
        ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        QtMainLoop loop;
        {
            AppDelegate delegate(std::make_unique<AppState>(makeLinuxPlatform(loop, session)),
                                 std::make_unique<UnavailableUpdater>());
            delegate.applicationDidFinishLaunching();
            QTimer::singleShot(0, [] { QApplication::quit(); });
            QApplication::exec();
            state.PauseTiming();
            // Idle: let the queued start-up work finish, then read the resident memory.
            QTimer::singleShot(500, [] { QApplication::quit(); });
            QApplication::exec();
            resident = residentMegabytes();
            delegate.applicationWillTerminate();
        }
        state.ResumeTiming();
    }
    state.counters["idle_rss_MiB"] = resident;
}
BENCHMARK(StartupToEventLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
