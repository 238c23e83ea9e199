#include "Capture/ScreenshotSettings.h"

namespace corvanta {

ScreenshotMode screenshotModeFromSetting(std::string_view stored) {
    if (stored == "fullScreen") return ScreenshotMode::fullScreen;
    if (stored == "none") return ScreenshotMode::none;
    return ScreenshotMode::focusedWindow;
}

}  // namespace corvanta
