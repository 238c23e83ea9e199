#pragma once

#include "Platform/FrontmostApplication.h"

namespace corvanta {

// The frontmost application and window title as a test sets them. Main loop only.
class FakeFrontmostApplication : public FrontmostApplication {
public:
    std::optional<ApplicationInfo> current() override { return application_; }
    std::optional<std::string> focusedWindowTitle() override { return windowTitle_; }

    void setApplication(std::optional<ApplicationInfo> application) { application_ = std::move(application); }
    void setWindowTitle(std::optional<std::string> title) { windowTitle_ = std::move(title); }

private:
    std::optional<ApplicationInfo> application_;
    std::optional<std::string> windowTitle_;
};

}  // namespace corvanta
