// A private desktop for the benchmarks that start the real application: a virtual X server, a
// D-Bus session bus with the accessibility bus already running (as on a desktop), private
// configuration, data and runtime folders, and the built `corvanta` of this build tree.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace corvanta::bench {

using Clock = std::chrono::steady_clock;

// The program on the PATH, or nullopt.
inline std::optional<std::filesystem::path> findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// A child process of the harness; SIGTERM (then SIGKILL) when it goes away.
class Child {
public:
    Child() = default;
    // Starts `argv` with `environment`; `keepFd` stays open in the child (-1: none).
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int keepFd = -1) {
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const auto& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        posix_spawn_file_actions_adddup2(&actions, devNull, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, devNull, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, devNull, STDERR_FILENO);
        if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, keepFd);  // clears CLOEXEC
        const int failed = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(devNull);
        if (failed != 0) throw std::runtime_error("could not start " + argv[0] + ": " + std::strerror(failed));
    }
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Child& operator=(Child&& other) noexcept {
        if (this != &other) {
            stop();
            pid_ = std::exchange(other.pid_, -1);
        }
        return *this;
    }
    ~Child() { stop(); }

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    // SIGTERM, up to five seconds to end, then SIGKILL.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            ::usleep(10'000);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Reads one line a child writes to the pipe it was handed (up to `timeout`).
inline std::string readLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = Clock::now() + timeout;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    if (const std::size_t end = line.find('\n'); end != std::string::npos) line.resize(end);
    return line;
}

// Starts `argv` with a pipe on a fixed descriptor number the program writes one line to (Xvfb's
// -displayfd, dbus-daemon's --print-address); returns the child and the line.
inline std::pair<Child, std::string> startReporting(std::vector<std::string> argv,
                                                   const std::vector<std::string>& environment,
                                                   const std::string& fdArgumentPrefix) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // "-displayfd " takes the number as an argument of its own, "--print-address=" joined.
    if (fdArgumentPrefix.ends_with(' ')) {
        argv.push_back(fdArgumentPrefix.substr(0, fdArgumentPrefix.size() - 1));
        argv.push_back(std::to_string(fds[1]));
    } else {
        argv.push_back(fdArgumentPrefix + std::to_string(fds[1]));
    }
    Child child(argv, environment, fds[1]);
    ::close(fds[1]);
    std::string line = readLine(fds[0], std::chrono::seconds(10));
    ::close(fds[0]);
    if (line.empty()) throw std::runtime_error(argv[0] + " did not report in time");
    return {std::move(child), line};
}

// The private desktop. Throws std::runtime_error when a part does not start.
class Desktop {
public:
    // Why the benchmark cannot run here, or nullopt.
    static std::optional<std::string> unavailableReason() {
        for (const char* program : {"Xvfb", "dbus-daemon"}) {
            if (!findProgram(program)) return std::string(program) + " is not installed";
        }
        return std::nullopt;
    }

    // With `windowManager`, an openbox session manages the windows (when openbox is installed).
    explicit Desktop(bool windowManager = false) {
        for (const char* folder : {"config", "data", "runtime"}) std::filesystem::create_directories(home_ / folder);
        ::chmod((home_ / "runtime").c_str(), 0700);
        base_ = {"PATH=" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"),
                 "HOME=" + home_.path().string(),
                 "XDG_CONFIG_HOME=" + (home_ / "config").string(),
                 "XDG_DATA_HOME=" + (home_ / "data").string(),
                 "XDG_RUNTIME_DIR=" + (home_ / "runtime").string(),
                 "LANG=C.UTF-8"};
        auto [xvfb, display] = startReporting({"Xvfb", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                                              base_, "-displayfd ");
        xvfb_ = std::move(xvfb);
        display_ = ":" + display;
        auto [bus, address] = startReporting({"dbus-daemon", "--session", "--nofork"}, withDisplay(),
                                             "--print-address=");
        bus_ = std::move(bus);
        busAddress_ = address;
        // A desktop session has its accessibility bus running before any application starts.
        if (findProgram("gdbus")) {
            Child activate({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                            "--method", "org.a11y.Bus.GetAddress"},
                           environment());
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (activate.running() && Clock::now() < deadline) ::usleep(10'000);
        }
        x_ = XOpenDisplay(display_.c_str());
        if (x_ == nullptr) throw std::runtime_error("cannot open the virtual display " + display_);
        if (windowManager && findProgram("openbox")) {
            windowManager_ = Child({"openbox", "--sm-disable"}, environment());
            const Atom check = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (!hasProperty(DefaultRootWindow(x_), check) && Clock::now() < deadline) ::usleep(20'000);
            if (!hasProperty(DefaultRootWindow(x_), check)) throw std::runtime_error("openbox did not start");
        }
    }
    ~Desktop() {
        if (x_ != nullptr) XCloseDisplay(x_);
        windowManager_.stop();
        bus_.stop();
        xvfb_.stop();
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The environment the application starts with.
    std::vector<std::string> environment() const {
        std::vector<std::string> env = withDisplay();
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress_);
        env.push_back("QT_QPA_PLATFORM=xcb");
        return env;
    }

    // Starts the application and waits until its first top-level window is mapped (MapNotify on
    // the root window). Returns the child and the time from just before the start to the map;
    // throws std::runtime_error when no window appeared within `timeout`.
    std::pair<Child, std::chrono::microseconds> startApplication(const std::filesystem::path& program,
                                                                 std::chrono::milliseconds timeout) {
        const Window root = DefaultRootWindow(x_);
        XSelectInput(x_, root, SubstructureNotifyMask);
        XSync(x_, True);  // drops what came before
        const auto started = Clock::now();
        Child child({program.string()}, environment());
        const auto deadline = started + timeout;
        std::optional<std::chrono::microseconds> mapped;
        while (!mapped && Clock::now() < deadline) {
            while (!mapped && XPending(x_) > 0) {
                XEvent event;
                XNextEvent(x_, &event);
                if (event.type == MapNotify) {
                    mapped = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
                    firstWindow_ = event.xmap.window;
                }
            }
            if (mapped) break;
            pollfd ready{ConnectionNumber(x_), POLLIN, 0};
            ::poll(&ready, 1, 20);
        }
        XSelectInput(x_, root, NoEventMask);
        XSync(x_, True);
        if (!mapped) throw std::runtime_error("no window of " + program.string() + " was mapped in time");
        return {std::move(child), *mapped};
    }

    // The window whose map startApplication() timed (a window manager's frame around it, if any).
    Window firstWindow() const { return firstWindow_; }

    // Asks the application window in `window` (or in the frame `window` is) to close, as a window
    // manager's close button does. False when it holds no application window.
    bool closeWindow(Window window) {
        const Window client = clientWindow(window);
        if (client == 0) return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, client, False, NoEventMask, &event);
        XSync(x_, False);
        return true;
    }

    // One line per viewable top-level application window: its class and size.
    std::vector<std::string> shownWindows() {
        std::vector<std::string> shown;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count) == 0) return shown;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(x_, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
            const Window client = clientWindow(children[i]);
            if (client == 0) continue;
            XClassHint hint{};
            if (XGetClassHint(x_, client, &hint) == 0) continue;
            shown.push_back(std::string(hint.res_name != nullptr ? hint.res_name : "") + " " +
                            std::to_string(attributes.width) + "x" + std::to_string(attributes.height));
            if (hint.res_name != nullptr) XFree(hint.res_name);
            if (hint.res_class != nullptr) XFree(hint.res_class);
        }
        if (children != nullptr) XFree(children);
        return shown;
    }

private:
    bool hasProperty(Window window, Atom property) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(x_, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                                              &items, &left, &data) == Success &&
                           type != 0;
        if (data != nullptr) XFree(data);
        return found;
    }

    // `window` itself when it carries WM_CLASS, else the first such window below it.
    Window clientWindow(Window window) {
        if (hasProperty(window, XA_WM_CLASS)) return window;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(x_, window, &root, &parent, &children, &count) == 0) return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i) found = clientWindow(children[i]);
        if (children != nullptr) XFree(children);
        return found;
    }

    std::vector<std::string> withDisplay() const {
        std::vector<std::string> env = base_;
        if (!display_.empty()) env.push_back("DISPLAY=" + display_);
        return env;
    }

    testing::TempDir home_;
    std::vector<std::string> base_;
    Child xvfb_;
    Child bus_;
    Child windowManager_;
    Window firstWindow_ = 0;
    std::string display_;
    std::string busAddress_;
    Display* x_ = nullptr;
};

// Runs `measure` on a fresh private desktop and returns what it returns. Where this machine
// cannot give one, says "skipped: ..." and returns 0 (so `make bench` goes on); when setting it up
// or measuring fails, says "failed: ..." and returns 1.
inline int runOnDesktop(const std::function<int(Desktop&)>& measure, bool windowManager = false) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (const auto reason = Desktop::unavailableReason()) {
        std::printf("skipped: %s\n", reason->c_str());
        return 0;
    }
    try {
        Desktop desktop(windowManager);
        return measure(desktop);
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
        return 1;
    }
}

// "--name=value" from the command line as a number, else `fallback`.
inline double numberOption(int argc, char** argv, const std::string& name, double fallback) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with(prefix)) return std::stod(argv[i] + prefix.size());
    }
    return fallback;
}

// "--name=value" from the command line as text, else `fallback`.
inline std::string textOption(int argc, char** argv, const std::string& name, const std::string& fallback) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with(prefix)) return argv[i] + prefix.size();
    }
    return fallback;
}

// "--program=PATH" from the command line (another build of the application to compare), else
// `fallback`.
inline std::filesystem::path programOption(int argc, char** argv, const char* fallback) {
    const std::string_view prefix = "--program=";
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with(prefix)) return argv[i] + prefix.size();
    }
    return fallback;
}

}  // namespace corvanta::bench
