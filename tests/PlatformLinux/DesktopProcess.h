#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Platform/Linux/X11Connection.h"

namespace corvanta::testing {

// The mapped top-level windows whose WM_CLASS class is `className`.
std::vector<x11::WindowId> mappedWindowsOfClass(x11::Connection& connection, const std::string& className);

// Gives a window the input focus and marks it active the way a window manager does.
void activateWindow(x11::Connection& connection, x11::WindowId window);

// The environment of an application run whose settings and data live below `home`, on the X11
// display.
std::map<std::string, std::string> applicationEnvironment(const std::filesystem::path& home);

// A program started for a test, with extra environment variables and its standard output captured
// to a file. Killed (SIGKILL) when the object goes away while it still runs.
class DesktopProcess {
public:
    // With `withErrors`, standard error goes to the file too (where the application logs).
    DesktopProcess(std::vector<std::string> argv, std::map<std::string, std::string> environment,
                   std::filesystem::path outputFile, bool withErrors = false);
    ~DesktopProcess();
    DesktopProcess(const DesktopProcess&) = delete;
    DesktopProcess& operator=(const DesktopProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Sends `signal` and waits up to `seconds` for the exit; the exit code, or -1 when the process
    // did not exit in time or was ended by a signal.
    int stop(int signal, int seconds);
    // Waits up to `seconds` for the process to exit by itself; the exit code or -1.
    int wait(int seconds);
    std::string output() const;

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::filesystem::path outputFile_;
};

}  // namespace corvanta::testing
