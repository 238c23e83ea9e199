#include "Platform/Linux/X11ScreenCapture.h"

#include <sstream>

#include "Platform/Linux/ChildProcess.h"

namespace corvanta {

X11ScreenCapture::X11ScreenCapture() = default;
X11ScreenCapture::~X11ScreenCapture() = default;

x11::Connection* X11ScreenCapture::connection() {
    if (!connection_ || connection_->lost()) connection_ = x11::Connection::open();
    return connection_.get();
}

std::optional<QImage> X11ScreenCapture::grabRect(QRect rect) {
    x11::Connection* x = connection();
    if (x == nullptr) return std::nullopt;
    return x11::grabScreenRect(*x, rect);
}

std::optional<QImage> X11ScreenCapture::grabFocusedWindow() {
    x11::Connection* x = connection();
    if (x == nullptr) return std::nullopt;
    const x11::WindowId window = x11::activeClientWindow(*x);
    if (window == 0) return std::nullopt;
    const std::optional<QRect> rect = x11::windowRectOnRoot(*x, window);
    if (!rect) return std::nullopt;
    return x11::grabScreenRect(*x, *rect);
}

std::optional<QImage> X11ScreenCapture::grabDisplay() {
    x11::Connection* x = connection();
    if (x == nullptr) return std::nullopt;
    const std::vector<QRect> monitors = x11::monitorRects(*x);
    QRect chosen = monitors.front();  // the primary monitor when no window is focused
    if (const x11::WindowId window = x11::activeClientWindow(*x); window != 0) {
        if (const auto rect = x11::windowRectOnRoot(*x, window)) {
            for (const QRect& monitor : monitors) {
                if (monitor.contains(rect->center())) {
                    chosen = monitor;
                    break;
                }
            }
        }
    }
    return x11::grabScreenRect(*x, chosen);
}

Task<std::optional<QImage>> X11ScreenCapture::captureFocusedWindow() { co_return grabFocusedWindow(); }

Task<std::optional<QImage>> X11ScreenCapture::captureDisplay() { co_return grabDisplay(); }

Task<std::optional<QImage>> X11ScreenCapture::captureUserRegion() {
    if (const auto maim = process::findOnPath("maim")) {
        auto pick = [program = maim->string()](std::stop_token stop) {
            return process::run({program, "-s", "-f", "png"}, stop);
        };
        const std::optional<process::Result> result = co_await onWorker(std::move(pick));
        if (!result || result->exitCode != 0 || result->output.empty()) co_return std::nullopt;  // cancelled
        QImage image;
        if (!image.loadFromData(reinterpret_cast<const uchar*>(result->output.data()),
                                static_cast<int>(result->output.size()), "PNG")) {
            co_return std::nullopt;
        }
        co_return image;
    }
    if (const auto slop = process::findOnPath("slop")) {
        auto pick = [program = slop->string()](std::stop_token stop) {
            return process::run({program, "-f", "%x %y %w %h"}, stop);
        };
        const std::optional<process::Result> result = co_await onWorker(std::move(pick));
        if (!result || result->exitCode != 0) co_return std::nullopt;
        const std::optional<QRect> region = parseRegion(result->output);
        if (!region) co_return std::nullopt;
        co_return grabRect(*region);
    }
    throw ScreenCaptureError(kRegionPickerMissing);
}

std::optional<QRect> X11ScreenCapture::parseRegion(const std::string& text) {
    std::istringstream in(text);
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (!(in >> x >> y >> width >> height) || width <= 0 || height <= 0) return std::nullopt;
    std::string rest;
    if (in >> rest) return std::nullopt;
    return QRect(x, y, width, height);
}

}  // namespace corvanta
