#include "TextSelection/PanelPlacement.h"

#include <algorithm>

namespace corvanta {

namespace {

constexpr double kCaretOffsetX = 6;
constexpr double kPointerOffsetX = 8;
constexpr double kGapBelow = 10;
constexpr double kMargin = 12;

}  // namespace

std::optional<QPointF> panelOrigin(const std::vector<ScreenInfo>& screens, QPointF anchor,
                                   const std::optional<QRectF>& caret, const std::optional<QPointF>& locked,
                                   QSizeF panelSize) {
    const std::optional<ScreenInfo> screen = screenContaining(screens, anchor);
    if (!screen) return std::nullopt;
    const QRectF visible(screen->availableGeometry);
    QPointF origin;
    if (locked) {
        origin = *locked;
    } else if (caret) {
        origin = {caret->x() + kCaretOffsetX, caret->y() + caret->height() + kGapBelow};
    } else {
        origin = {anchor.x() + kPointerOffsetX, anchor.y() + kGapBelow};
    }
    // The far edges are x + width and y + height (QRect::right() is one pixel short).
    double x = std::max(origin.x(), visible.x() + kMargin);
    x = std::min(x, visible.x() + visible.width() - panelSize.width() - kMargin);
    double y = std::min(origin.y(), visible.y() + visible.height() - panelSize.height() - kMargin);
    y = std::max(y, visible.y() + kMargin);
    return QPointF(x, y);
}

}  // namespace corvanta
