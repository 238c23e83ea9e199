#pragma once

#include <QImage>

#include <optional>
#include <stdexcept>

#include "Foundation/Task.h"

namespace corvanta {

// A screen capture that failed for a reason worth telling the user (no permission, the capture
// tool is missing, ...). Its message is shown as it is.
class ScreenCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Screenshots (Linux: X11 / Qt screen grabs, and an interactive region picker). Called on the
// main loop; the returned tasks run there.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // The frontmost application's focused window; nullopt when there is none or it cannot be
    // grabbed.
    virtual Task<std::optional<QImage>> captureFocusedWindow() = 0;
    // The display that shows the focused window (the primary display when none is focused).
    virtual Task<std::optional<QImage>> captureDisplay() = 0;
    // Lets the user drag a region of the screen and returns it; nullopt when the user cancelled.
    // Throws ScreenCaptureError when the picker cannot run.
    virtual Task<std::optional<QImage>> captureUserRegion() = 0;
};

}  // namespace corvanta
