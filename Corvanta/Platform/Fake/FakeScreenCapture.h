#pragma once

#include "Platform/ScreenCapture.h"

#include <chrono>
#include <optional>
#include <string>

namespace corvanta {

// Returns the test images it was given, after an optional delay on the loop's clock; the user
// region can be made to fail instead. Counts the captures of each kind. Main loop only.
class FakeScreenCapture : public ScreenCapture {
public:
    Task<std::optional<QImage>> captureFocusedWindow() override;
    Task<std::optional<QImage>> captureDisplay() override;
    Task<std::optional<QImage>> captureUserRegion() override;

    void setWindowImage(std::optional<QImage> image) { window_ = std::move(image); }
    void setDisplayImage(std::optional<QImage> image) { display_ = std::move(image); }
    void setRegionImage(std::optional<QImage> image) { region_ = std::move(image); }
    // The user region throws ScreenCaptureError with this message (nullopt: no failure).
    void setRegionFailure(std::optional<std::string> message) { regionFailure_ = std::move(message); }
    // How long every capture takes.
    void setDelay(std::chrono::milliseconds delay) { delay_ = delay; }

    int windowCaptures() const { return windowCaptures_; }
    int displayCaptures() const { return displayCaptures_; }
    int regionCaptures() const { return regionCaptures_; }

    // A solid test image of the given size.
    static QImage testImage(int width, int height, QColor color = QColor(40, 120, 200));

private:
    static Task<std::optional<QImage>> deliver(std::optional<QImage> image, std::chrono::milliseconds delay,
                                               std::optional<std::string> failure);

    std::optional<QImage> window_;
    std::optional<QImage> display_;
    std::optional<QImage> region_;
    std::optional<std::string> regionFailure_;
    std::chrono::milliseconds delay_{0};
    int windowCaptures_ = 0;
    int displayCaptures_ = 0;
    int regionCaptures_ = 0;
};

}  // namespace corvanta
