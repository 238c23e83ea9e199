#include "Platform/Fake/FakeScreenCapture.h"

namespace corvanta {

Task<std::optional<QImage>> FakeScreenCapture::captureFocusedWindow() {
    ++windowCaptures_;
    return deliver(window_, delay_, std::nullopt);
}

Task<std::optional<QImage>> FakeScreenCapture::captureDisplay() {
    ++displayCaptures_;
    return deliver(display_, delay_, std::nullopt);
}

Task<std::optional<QImage>> FakeScreenCapture::captureUserRegion() {
    ++regionCaptures_;
    return deliver(region_, delay_, regionFailure_);
}

QImage FakeScreenCapture::testImage(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

Task<std::optional<QImage>> FakeScreenCapture::deliver(std::optional<QImage> image, std::chrono::milliseconds delay,
                                                       std::optional<std::string> failure) {
    if (delay.count() > 0) co_await sleepFor(delay);
    if (failure) throw ScreenCaptureError(*failure);
    co_return image;
}

}  // namespace corvanta
