#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <optional>
#include <vector>

namespace corvanta {

// One screen in the desktop's logical coordinates (origin at the top left of the desktop, y
// growing downwards), as the toolkit places windows.
struct ScreenInfo {
    QRect geometry;
    QRect availableGeometry;  // without panels and docks
    double devicePixelRatio = 1.0;

    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

// The screens of the desktop, the primary first. Main loop only.
class ScreenLayout {
public:
    virtual ~ScreenLayout() = default;
    virtual std::vector<ScreenInfo> screens() = 0;
};

// The screen that holds `point` (logical), else the primary; nullopt without screens.
std::optional<ScreenInfo> screenContaining(const std::vector<ScreenInfo>& screens, QPointF point);

// A point in device pixels (what X11 and the accessibility bus report) in logical coordinates:
// the screen whose device-pixel area holds it scales it from its own top-left corner; a point
// outside every screen is scaled by the primary screen's ratio.
QPointF logicalFromDevice(const std::vector<ScreenInfo>& screens, QPointF device);
QRectF logicalFromDevice(const std::vector<ScreenInfo>& screens, QRectF device);

}  // namespace corvanta
