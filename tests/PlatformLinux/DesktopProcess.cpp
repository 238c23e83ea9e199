#include "PlatformLinux/DesktopProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PlatformLinux/X11TestSupport.h"
#include "support/TempDir.h"

namespace corvanta::testing {

using namespace std::chrono_literals;

std::vector<x11::WindowId> mappedWindowsOfClass(x11::Connection& connection, const std::string& className) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<x11::WindowId> found;
    if (XQueryTree(connection.display(), connection.root(), &root, &parent, &children, &count) == 0) return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(connection.display(), children[i], &attributes) == 0) continue;
        if (attributes.map_state != IsViewable) continue;
        const auto windowClass = x11::windowClass(connection, children[i]);
        if (windowClass && windowClass->second == className) found.push_back(children[i]);
    }
    if (children) XFree(children);
    return found;
}

void activateWindow(x11::Connection& connection, x11::WindowId window) {
    Display* display = connection.display();
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    const long active = static_cast<long>(window);
    XChangeProperty(display, connection.root(), connection.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&active), 1);
    XSync(display, False);
}

std::map<std::string, std::string> applicationEnvironment(const std::filesystem::path& home) {
    return {{"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"QT_QPA_PLATFORM", "xcb"},
            // A held-back hotkey press waits for the application's answer however slow a loaded
            // machine makes its main loop, so the keys that follow keep their order.
            {"CORVANTA_TEST_HOTKEY_DECISION_MS", "30000"}};
}

DesktopProcess::DesktopProcess(std::vector<std::string> argv, std::map<std::string, std::string> environment,
                               std::filesystem::path outputFile, bool withErrors)
    : outputFile_(std::move(outputFile)) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    const int out = ::open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) ::dup2(out, STDOUT_FILENO);
    if (out >= 0 && withErrors) ::dup2(out, STDERR_FILENO);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

DesktopProcess::~DesktopProcess() {
    if (pid_ > 0 && running()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool DesktopProcess::running() {
    if (exited_ || pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        status_ = status;
    }
    return !exited_;
}

int DesktopProcess::wait(int seconds) {
    waitFor([this] { return !running(); }, std::chrono::seconds(seconds));
    if (!exited_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int DesktopProcess::stop(int signal, int seconds) {
    if (running()) ::kill(pid_, signal);
    return wait(seconds);
}

std::string DesktopProcess::output() const {
    return std::filesystem::exists(outputFile_) ? TempDir::read(outputFile_) : std::string();
}

}  // namespace corvanta::testing
