#include "DesktopBench.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace corvanta::bench {

namespace {
constexpr const char* kSessionMarker = "CORVANTA_BENCH_DESKTOP_SESSION";
}

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && ::access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool enterDesktopSession(int argc, char** argv) {
    if (std::getenv(kSessionMarker) != nullptr) return true;
    for (const char* tool : {"xvfb-run", "dbus-run-session"}) {
        if (!onPath(tool)) {
            std::cout << "skipped: " << tool << " is not installed (needed for a private X server and D-Bus session)"
                      << std::endl;
            return false;
        }
    }
    ::setenv(kSessionMarker, "1", 1);
    // The session's own display and bus only: nothing of the caller's desktop.
    ::unsetenv("DISPLAY");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("AT_SPI_BUS_ADDRESS");
    ::unsetenv("NO_AT_BRIDGE");
    std::vector<std::string> command{"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "dbus-run-session", "--"};
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    command.push_back(self);
    for (int i = 1; i < argc; ++i) command.emplace_back(argv[i]);
    std::vector<char*> args;
    for (auto& argument : command) args.push_back(argument.data());
    args.push_back(nullptr);
    std::cout.flush();
    ::execvp(args[0], args.data());
    std::cout << "skipped: could not start xvfb-run" << std::endl;
    return false;
}

void printFigures(const std::string& label, std::vector<double> milliseconds, bool all) {
    if (milliseconds.empty()) {
        std::cout << label << ": no samples" << std::endl;
        return;
    }
    std::vector<double> sorted = milliseconds;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::printf("%s: n=%zu median %.3f ms, worst %.3f ms, best %.3f ms\n", label.c_str(), n, median, sorted.back(),
                sorted.front());
    if (all) {
        std::printf("  samples:");
        for (const double sample : milliseconds) std::printf(" %.2f", sample);
        std::printf("\n");
    }
    std::fflush(stdout);
}

}  // namespace corvanta::bench
