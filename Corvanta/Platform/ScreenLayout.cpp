#include "Platform/ScreenLayout.h"

namespace corvanta {

namespace {

// The screen's area in device pixels: its top-left corner stays, its size grows by the ratio.
QRectF deviceArea(const ScreenInfo& screen) {
    return {QPointF(screen.geometry.topLeft()), QSizeF(screen.geometry.size()) * screen.devicePixelRatio};
}

bool holds(const QRectF& area, QPointF point) {
    return point.x() >= area.x() && point.x() < area.x() + area.width() && point.y() >= area.y() &&
           point.y() < area.y() + area.height();
}

}  // namespace

std::optional<ScreenInfo> screenContaining(const std::vector<ScreenInfo>& screens, QPointF point) {
    if (screens.empty()) return std::nullopt;
    for (const ScreenInfo& screen : screens) {
        if (holds(QRectF(screen.geometry), point)) return screen;
    }
    return screens.front();
}

QPointF logicalFromDevice(const std::vector<ScreenInfo>& screens, QPointF device) {
    if (screens.empty()) return device;
    const ScreenInfo* chosen = &screens.front();
    for (const ScreenInfo& screen : screens) {
        if (holds(deviceArea(screen), device)) {
            chosen = &screen;
            break;
        }
    }
    const double ratio = chosen->devicePixelRatio > 0 ? chosen->devicePixelRatio : 1.0;
    const QPointF origin(chosen->geometry.topLeft());
    return origin + (device - origin) / ratio;
}

QRectF logicalFromDevice(const std::vector<ScreenInfo>& screens, QRectF device) {
    const QPointF topLeft = logicalFromDevice(screens, device.topLeft());
    const std::optional<ScreenInfo> screen = screenContaining(screens, topLeft);
    const double ratio = screen && screen->devicePixelRatio > 0 ? screen->devicePixelRatio : 1.0;
    return {topLeft, device.size() / ratio};
}

}  // namespace corvanta
