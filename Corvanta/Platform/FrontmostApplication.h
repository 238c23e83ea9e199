#pragma once

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

namespace corvanta {

struct ApplicationInfo {
    std::string identifier;  // stable identifier (Linux: the window's WM_CLASS class)
    std::string name;        // the name a user knows the application by
    std::optional<std::int64_t> processId;

    friend bool operator==(const ApplicationInfo&, const ApplicationInfo&) = default;
};

// The application the user is working in and its focused window (Linux: EWMH on the root window,
// with the input focus as the fallback). Main loop only; each call is a short query.
class FrontmostApplication {
public:
    virtual ~FrontmostApplication() = default;

    // nullopt when no application window is active.
    virtual std::optional<ApplicationInfo> current() = 0;
    // The title of the frontmost application's focused window; nullopt when it has none.
    virtual std::optional<std::string> focusedWindowTitle() = 0;

    // The application and window title the user last worked in outside this process: the
    // frontmost one when it belongs to another process (remembered then), else the one remembered
    // from an earlier call. A click into one of our own windows makes us frontmost on X11, so
    // requests about "what the user is doing" ask this instead of current().
    struct ExternalWindow {
        ApplicationInfo application;
        std::optional<std::string> title;

        friend bool operator==(const ExternalWindow&, const ExternalWindow&) = default;
    };
    std::optional<ExternalWindow> lastExternal() {
        if (auto application = current(); application && !isOwnProcess(*application)) {
            lastExternal_ = ExternalWindow{std::move(*application), focusedWindowTitle()};
        }
        return lastExternal_;
    }
    // Whether the frontmost application is another process's (false when none is known).
    bool externalIsFrontmost() {
        const auto application = current();
        return application && !isOwnProcess(*application);
    }

protected:
    virtual bool isOwnProcess(const ApplicationInfo& application) const {
        return application.processId && *application.processId == static_cast<std::int64_t>(::getpid());
    }

private:
    std::optional<ExternalWindow> lastExternal_;
};

}  // namespace corvanta
