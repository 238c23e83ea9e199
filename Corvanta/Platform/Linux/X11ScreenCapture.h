#pragma once

#include <memory>

#include "Platform/Linux/X11Connection.h"
#include "Platform/ScreenCapture.h"

namespace corvanta {

// Screenshots of an X11 desktop: the focused window and its monitor are read from the screen
// (what is visible there now); the user-drawn region comes from a region picker on the path —
// `maim -s` (the image itself), else `slop` (the rectangle, which is then read from the screen).
// Without either, captureUserRegion() fails with kRegionPickerMissing. Main loop only.
class X11ScreenCapture final : public ScreenCapture {
public:
    static constexpr const char* kRegionPickerMissing =
        "Capturing a screen region is not available on this system: install maim or slop.";

    X11ScreenCapture();
    ~X11ScreenCapture() override;

    Task<std::optional<QImage>> captureFocusedWindow() override;
    Task<std::optional<QImage>> captureDisplay() override;
    Task<std::optional<QImage>> captureUserRegion() override;

    // Parses slop's "%x %y %w %h" answer; nullopt when it is not four numbers with a positive size.
    static std::optional<QRect> parseRegion(const std::string& text);

private:
    x11::Connection* connection();
    std::optional<QImage> grabFocusedWindow();
    std::optional<QImage> grabDisplay();
    std::optional<QImage> grabRect(QRect rect);

    std::unique_ptr<x11::Connection> connection_;
};

}  // namespace corvanta
