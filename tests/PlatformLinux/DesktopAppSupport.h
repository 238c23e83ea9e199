#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Linux/X11Connection.h"

class QApplication;

namespace corvanta::testing {

// A zenity dialog in a child process (GTK 3), started with the accessibility bus of the session,
// its top-level window found (by _NET_WM_PID) and given the input focus. Killed when destroyed.
class ZenityDialog {
public:
    // `arguments` follow "zenity", e.g. {"--entry", "--entry-text=abc"}.
    explicit ZenityDialog(const std::vector<std::string>& arguments);
    ~ZenityDialog();
    ZenityDialog(const ZenityDialog&) = delete;
    ZenityDialog& operator=(const ZenityDialog&) = delete;

    // The window appeared (within the start-up deadline).
    bool started() const { return window_ != 0; }
    pid_t pid() const { return pid_; }
    x11::WindowId window() const { return window_; }
    // Raises the window, gives it the input focus and marks it active as a window manager would.
    void focus();
    // Presses Return and returns what zenity printed when it ended (the entry's text without the
    // line break); nullopt when it did not end in time.
    std::optional<std::string> accept(std::chrono::milliseconds timeout);

private:
    std::unique_ptr<x11::Connection> connection_;
    pid_t pid_ = -1;
    int output_ = -1;
    x11::WindowId window_ = 0;
};

// Whether zenity is installed.
bool zenityAvailable();

// The process's QApplication on the xcb platform with Qt accessibility on, created on first use;
// null when another Qt application object (e.g. an offscreen one) exists already.
QApplication* xcbApplication();

// Polls `done` (running Qt's event loop between polls when an application exists) until it holds
// or the time-out passes.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Runs `work` on a thread of its own while this thread keeps Qt's event loop running (an
// accessibility query about a window of this process is answered by this thread).
template <class Work>
auto offMainThread(Work work) -> decltype(work()) {
    auto future = std::async(std::launch::async, std::move(work));
    pumpUntil([&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; },
              std::chrono::seconds(60));
    return future.get();
}

}  // namespace corvanta::testing
