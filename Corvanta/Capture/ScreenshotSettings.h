#pragma once

#include <optional>
#include <string_view>

namespace corvanta {

// What a context capture takes a screenshot of.
enum class ScreenshotMode { focusedWindow, fullScreen, none };

// The stored setting's text: "focusedWindow", "fullScreen" or "none"; any other text means
// focusedWindow.
ScreenshotMode screenshotModeFromSetting(std::string_view stored);

struct ScreenshotSettings {
    ScreenshotMode mode = ScreenshotMode::focusedWindow;
    double quality = 0.7;     // JPEG quality, 0 to 1
    double maxWidth = 1920;   // wider screenshots are scaled down to this width
};

}  // namespace corvanta
