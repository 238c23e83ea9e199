// A quiet idle: the built `corvanta` is started on a private virtual desktop, left to settle, then
// watched while nothing happens. Reports the wake-ups (voluntary context switches, per thread and
// in total), the CPU time, the resident memory and the thread count over the watch.
//
// A first start opens the dashboard: --dashboard=closed closes it (as its window's close button
// does) before the watch; --wm=1 runs the desktop under openbox.
//
//   bench_idle [--seconds=N] [--settle=N] [--dashboard=open|closed] [--wm=0|1] [--program=PATH]
//   (defaults: watch this build's corvanta for 60 s after 5 s of settling, dashboard open, no window
//   manager)
#include <fstream>
#include <sstream>
#include <thread>

#include "DesktopHarness.h"

#ifndef CORVANTA_EXECUTABLE
#error "CORVANTA_EXECUTABLE names the application binary of this build tree"
#endif

namespace {

namespace fs = std::filesystem;

struct ThreadSample {
    std::string name;
    long wakeups = 0;  // voluntary context switches
    long preempted = 0;
};

// One look at the process: its threads by id, CPU time in clock ticks, resident KiB, threads.
struct Sample {
    std::map<long, ThreadSample> threads;
    long cpuTicks = 0;
    long residentKiB = 0;
    long threadCount = 0;
};

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

long field(const fs::path& statusFile, const std::string& name) {
    std::ifstream in(statusFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
    }
    return 0;
}

Sample sample(pid_t pid) {
    Sample result;
    const fs::path process = fs::path("/proc") / std::to_string(pid);
    std::error_code error;
    for (const auto& task : fs::directory_iterator(process / "task", error)) {
        ThreadSample thread;
        thread.name = firstLine(task.path() / "comm");
        thread.wakeups = field(task.path() / "status", "voluntary_ctxt_switches");
        thread.preempted = field(task.path() / "status", "nonvoluntary_ctxt_switches");
        result.threads.emplace(std::stol(task.path().filename().string()), thread);
    }
    // utime and stime are the 14th and 15th fields; the name (2nd) may hold spaces: skip past ')'.
    const std::string stat = firstLine(process / "stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string value;
    for (int index = 3; index <= 15 && rest >> value; ++index) {
        if (index == 14 || index == 15) result.cpuTicks += std::stol(value);
    }
    result.residentKiB = field(process / "status", "VmRSS");
    result.threadCount = field(process / "status", "Threads");
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace corvanta::bench;
    const double seconds = std::max(1.0, numberOption(argc, argv, "seconds", 60));
    const double settle = std::max(0.0, numberOption(argc, argv, "settle", 5));
    const std::filesystem::path program = programOption(argc, argv, CORVANTA_EXECUTABLE);
    const bool closeDashboard = textOption(argc, argv, "dashboard", "open") == "closed";
    const bool windowManager = numberOption(argc, argv, "wm", 0) != 0;
    return runOnDesktop([&](Desktop& desktop) {
        auto [application, mapped] = desktop.startApplication(program, std::chrono::seconds(20));
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the start-up work after the first window
        if (closeDashboard && !desktop.closeWindow(desktop.firstWindow())) {
            std::printf("failed: the dashboard window was not found\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        std::printf("windows shown (%s, %s):", closeDashboard ? "dashboard closed" : "dashboard open",
                    windowManager ? "openbox" : "no window manager");
        for (const std::string& window : desktop.shownWindows()) std::printf(" [%s]", window.c_str());
        std::printf("\n");
        const Sample before = sample(application.pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const Sample after = sample(application.pid());
        if (!application.running()) {
            std::printf("failed: the application ended during the watch\n");
            return 1;
        }

        long total = 0;
        std::printf("wake-ups per thread over %.0f s (voluntary / preempted):\n", seconds);
        for (const auto& [tid, thread] : after.threads) {
            const auto found = before.threads.find(tid);
            const ThreadSample start = found != before.threads.end() ? found->second : ThreadSample{};
            const long woke = thread.wakeups - start.wakeups;
            total += woke;
            std::printf("  %-16s %6ld / %ld\n", thread.name.c_str(), woke, thread.preempted - start.preempted);
        }
        const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
        const double cpuSeconds = static_cast<double>(after.cpuTicks - before.cpuTicks) / ticksPerSecond;
        std::printf("idle over %.0f s: %ld wake-ups (%.2f/s), CPU %.2f s (%.3f %% of a core), resident %.1f MiB, "
                    "%ld threads\n",
                    seconds, total, static_cast<double>(total) / seconds, cpuSeconds, 100.0 * cpuSeconds / seconds,
                    static_cast<double>(after.residentKiB) / 1024.0, after.threadCount);
        return 0;
    }, windowManager);
}
