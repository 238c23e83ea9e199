// Process start to first window: the built `corvanta` is started on a private virtual desktop and
// timed from just before it is spawned until its first top-level window is mapped (MapNotify on
// the root window). One unmeasured start warms the file cache and writes the settings; the median
// of the measured starts is reported.
//
//   bench_startup_window [--runs=N] [--program=PATH]   (defaults: 7 runs of this build's corvanta)
#include "DesktopHarness.h"

#ifndef CORVANTA_EXECUTABLE
#error "CORVANTA_EXECUTABLE names the application binary of this build tree"
#endif

int main(int argc, char** argv) {
    using namespace corvanta::bench;
    const int runs = std::max(1, static_cast<int>(numberOption(argc, argv, "runs", 7)));
    const std::filesystem::path program = programOption(argc, argv, CORVANTA_EXECUTABLE);
    return runOnDesktop([&](Desktop& desktop) {
        std::vector<double> times;
        for (int run = 0; run <= runs; ++run) {
            auto [application, mapped] = desktop.startApplication(program, std::chrono::seconds(20));
            const double ms = static_cast<double>(mapped.count()) / 1000.0;
            if (run > 0) times.push_back(ms);
            std::printf("%s %.1f ms\n", run == 0 ? "warm-up" : "run    ", ms);
            application.stop();
        }
        std::sort(times.begin(), times.end());
        std::printf("process start -> first window mapped: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n",
                    times[times.size() / 2], times.front(), times.back(), runs);
        return 0;
    });
}
