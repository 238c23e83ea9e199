#include "DesktopAppSupport.h"

#include <QApplication>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "Platform/Linux/ChildProcess.h"
#include "X11TestSupport.h"

extern char** environ;

namespace corvanta::testing {

using namespace std::chrono_literals;

namespace {

// The mapped top-level window of process `pid`; 0 when there is none (yet).
x11::WindowId windowOfProcess(x11::Connection& connection, pid_t pid) {
    Display* display = connection.display();
    x11::ErrorTrap trap(display);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, connection.root(), &root, &parent, &children, &count) == 0) return 0;
    x11::WindowId found = 0;
    for (unsigned int i = count; i-- > 0 && found == 0;) {
        const auto owner = x11::cardinalProperty(connection, children[i], "_NET_WM_PID");
        if (!owner || owner->empty() || static_cast<pid_t>(owner->front()) != pid) continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
            found = children[i];
        }
    }
    if (children != nullptr) XFree(children);
    trap.sync();
    return found;
}

}  // namespace

bool zenityAvailable() { return process::findOnPath("zenity").has_value(); }

ZenityDialog::ZenityDialog(const std::vector<std::string>& arguments) : connection_(x11::Connection::open()) {
    std::vector<std::string> argv{"zenity"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (auto& argument : argv) args.push_back(argument.data());
    args.push_back(nullptr);
    // Its own settings in memory; everything else (display, session bus) inherited.
    std::vector<std::string> environment{"GSETTINGS_BACKEND=memory"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "GSETTINGS_BACKEND=", 18) != 0 && std::strncmp(*entry, "NO_AT_BRIDGE=", 13) != 0) {
            environment.emplace_back(*entry);
        }
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    const int spawned = posix_spawnp(&pid_, "zenity", &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    output_ = pipeEnds[0];
    if (spawned != 0) {
        pid_ = -1;
        return;
    }
    if (!connection_) return;
    waitFor([&] { return (window_ = windowOfProcess(*connection_, pid_)) != 0; }, 20s);
    if (window_ != 0) focus();
}

ZenityDialog::~ZenityDialog() {
    // Leave no stale _NET_ACTIVE_WINDOW behind for the next test: window ids get reused.
    if (window_ != 0 && connection_) {
        x11::Connection& x = *connection_;
        if (auto active = x11::cardinalProperty(x, x.root(), "_NET_ACTIVE_WINDOW"); active && active->front() == window_) {
            XDeleteProperty(x.display(), x.root(), x.atom("_NET_ACTIVE_WINDOW"));
            XSync(x.display(), False);
        }
    }
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
}

void ZenityDialog::focus() {
    if (window_ == 0) return;
    Display* display = connection_->display();
    x11::ErrorTrap trap(display);
    XRaiseWindow(display, window_);
    XSetInputFocus(display, window_, RevertToPointerRoot, CurrentTime);
    const long active = static_cast<long>(window_);
    XChangeProperty(display, connection_->root(), connection_->atom("_NET_ACTIVE_WINDOW"), 33 /* XA_WINDOW */, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&active), 1);
    trap.sync();
}

std::optional<std::string> ZenityDialog::accept(std::chrono::milliseconds timeout) {
    focus();
    TestKeyboard().tap(XK_Return);
    std::string printed;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{output_, POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0) continue;
        char buffer[256];
        const ssize_t count = read(output_, buffer, sizeof buffer);
        if (count <= 0) {
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            if (!printed.empty() && printed.back() == '\n') printed.pop_back();
            return printed;
        }
        printed.append(buffer, static_cast<std::size_t>(count));
    }
    return std::nullopt;
}

QApplication* xcbApplication() {
    if (QCoreApplication::instance() != nullptr) {
        auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance());
        return existing != nullptr && QGuiApplication::platformName() == "xcb" ? existing : nullptr;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    static int argc = 1;
    static char name[] = "corvanta_platformlinux_tests";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv);  // for the life of the test process
    return application;
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return waitFor(
        [&] {
            if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        },
        timeout);
}

}  // namespace corvanta::testing
