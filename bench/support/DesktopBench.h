#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// What the desktop benchmarks share: a private virtual X server and D-Bus session (with its
// accessibility bus), and the figures they print.
namespace corvanta::bench {

// Runs the rest of the program inside a virtual X server and a D-Bus session of its own: the first
// call re-executes the program under xvfb-run and dbus-run-session and does not return; inside
// that session it returns true. Returns false (after printing why) when those tools are missing.
bool enterDesktopSession(int argc, char** argv);

// The program `name` is on the PATH.
bool onPath(const std::string& name);

// Prints "<label>: n=<count> median <m> ms, worst <w> ms" (and the samples when `all`).
void printFigures(const std::string& label, std::vector<double> milliseconds, bool all = false);

inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace corvanta::bench
