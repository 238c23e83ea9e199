// The open dashboard at rest, counted from inside: the dashboard window (920 × 600, on the settings
// page of a fresh configuration, as after a first start) is shown on a private virtual X server
// and left alone. An application-wide event filter counts, per widget class, the paint events and
// the area they painted, and, per owner, the timer events that woke the GUI thread; the process's
// CPU time is read over the same watch.
//
//   bench_dashboard_rest [--seconds=N] [--settle=N]   (defaults: 20 s after 3 s of settling)
#include <QApplication>
#include <QPaintEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Dashboard/Views/DashboardView.h"
#include "Foundation/QtMainLoop.h"
#include "Storage/StorageManager.h"
#include "support/DesktopBench.h"
#include "support/TempDir.h"
// Last: Xlib's macros clash with the headers above.
#include "DesktopHarness.h"

namespace {

using namespace corvanta;

double processCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string classOf(const QObject* object) {
    return object != nullptr ? object->metaObject()->className() : "(none)";
}

class Counter : public QObject {
public:
    struct Paints {
        long events = 0;
        double pixels = 0;
    };
    std::map<std::string, Paints> paints;
    std::map<std::string, long> timers;
    bool counting = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!counting) return false;
        if (event->type() == QEvent::Paint) {
            Paints& entry = paints[classOf(watched)];
            ++entry.events;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) entry.pixels += rect.width() * rect.height();
        } else if (event->type() == QEvent::Timer) {
            // A QTimer's event reaches the timer: its owner says whose it is.
            const QObject* owner = qobject_cast<const QTimer*>(watched) != nullptr ? watched->parent() : watched;
            ++timers[classOf(watched) + " of " + classOf(owner)];
        }
        return false;
    }
};

void runFor(double seconds) {
    QTimer::singleShot(static_cast<int>(seconds * 1000), [] { QApplication::quit(); });
    QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::enterDesktopSession(argc, argv)) return 0;
    const double seconds = std::max(1.0, bench::numberOption(argc, argv, "seconds", 20));
    const double settle = std::max(0.0, bench::numberOption(argc, argv, "settle", 3));
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    testing::TempDir home;
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    QApplication app(argc, argv);
    QtMainLoop loop;
    auto storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(home.path() / "config", home.path() / "data"), loop, nullptr, nullptr});
    DashboardContext context;
    context.storage = storage;
    context.loop = &loop;
    DashboardView view(context, DashboardTab::settings);
    view.resize(920, 600);
    view.show();
    runFor(settle);

    Counter counter;
    app.installEventFilter(&counter);
    counter.counting = true;
    const double cpuBefore = processCpuSeconds();
    runFor(seconds);
    const double cpu = processCpuSeconds() - cpuBefore;
    counter.counting = false;

    std::vector<std::pair<std::string, Counter::Paints>> paints(counter.paints.begin(), counter.paints.end());
    std::sort(paints.begin(), paints.end(), [](const auto& a, const auto& b) { return a.second.pixels > b.second.pixels; });
    long total = 0;
    double pixels = 0;
    std::printf("paint events per widget class over %.0f s (events/s, painted kilopixels/s):\n", seconds);
    for (const auto& [name, entry] : paints) {
        total += entry.events;
        pixels += entry.pixels;
        std::printf("  %-34s %8.1f %10.1f\n", name.c_str(), entry.events / seconds, entry.pixels / seconds / 1000);
    }
    std::printf("timer events per owner over %.0f s (events/s):\n", seconds);
    for (const auto& [name, count] : counter.timers) std::printf("  %-60s %8.1f\n", name.c_str(), count / seconds);
    std::printf("dashboard at rest over %.0f s: %.1f paint events/s, %.0f kilopixels painted/s, GUI process CPU %.3f s "
                "(%.2f %% of a core)\n",
                seconds, total / seconds, pixels / seconds / 1000, cpu, 100 * cpu / seconds);
    return 0;
}
