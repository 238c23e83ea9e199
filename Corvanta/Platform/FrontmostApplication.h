#pragma once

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
};

}  // namespace corvanta
