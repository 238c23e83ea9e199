// Process start to first window: the built `corvanta` is started on a private virtual desktop and
// timed from just before it is spawned until its first top-level window is mapped (MapNotify on
// the root window). One unmeasured start warms the file cache and writes the settings; the median
// of the measured starts is reported.
//
//   bench_startup_window [--runs=N] [--program=PATH]   (defaults: 7 runs of this build's corvanta)
#include <cstdio>
#include <exception>

#include "DesktopHarness.h"

#ifndef CORVANTA_EXECUTABLE
#error "CORVANTA_EXECUTABLE names the application binary of this build tree"
#endif

int main(int argc, char** argv) {
    using namespace corvanta::bench;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (const auto reason = Desktop::unavailableReason()) {
        std::printf("skipped: %s\n", reason->c_str());
        return 0;
    }
    const int runs = std::max(1, static_cast<int>(numberOption(argc, argv, "runs", 7)));
    try {
        Desktop desktop;
        std::vector<double> times;
        for (int run = 0; run <= runs; ++run) {
            auto [application, mapped] = desktop.startApplication(programOption(argc, argv, CORVANTA_EXECUTABLE), std::chrono::seconds(20));
            if (!mapped) {
                std::printf("failed: no window was mapped within 20 s\n");
                return 1;
            }
            const double ms = static_cast<double>(mapped->count()) / 1000.0;
            if (run > 0) times.push_back(ms);
            std::printf("%s %.1f ms\n", run == 0 ? "warm-up" : "run    ", ms);
            application.stop();
        }
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        std::printf("process start -> first window mapped: median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n",
                    sorted[sorted.size() / 2], sorted.front(), sorted.back(), runs);
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
