#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string_view>

#include "Foundation/Published.h"

namespace corvanta {

// The island's display modes. Both expanded modes share one geometry; the mode is never stored.
enum class NotchIslandMode { collapsed, expandedHover, expandedPinned };

std::string_view rawValue(NotchIslandMode mode);
std::optional<NotchIslandMode> notchIslandModeFromRawValue(std::string_view raw);
inline bool isExpanded(NotchIslandMode mode) { return mode != NotchIslandMode::collapsed; }

// The island's observable state: its mode (moved by hover and the pin), the expanded size
// resolved for the screen or chosen with the resize handles (an empty size means none is stored)
// and the custom background picture (a null image when there is none). Every set() notifies,
// also with an unchanged value; the pinned rows of the hover table assign nothing. Main loop only.
class NotchIslandModel {
public:
    Published<NotchIslandMode> mode{NotchIslandMode::collapsed};
    Published<QSizeF> expandedSize{QSizeF(0, 0)};
    Published<QImage> backgroundImage;

    // The pointer entered (true) or left (false) the island. A pinned island ignores it.
    void setHovering(bool hovering);
    // Pins a collapsed or hovered island; unpinning always collapses, even under the pointer.
    void togglePin();
};

// The frames of the island, in Qt's screen coordinates (origin at the top left, y downwards):
// the island hangs from the top edge of the screen's full geometry, centred, kept `horizontalPadding`
// from the side edges. All arithmetic is in doubles; callers round when they set a window geometry.
struct NotchLayoutEngine {
    double horizontalPadding = 10;
    double minExpandedWidth = 420;
    double minExpandedHeight = 220;

    static constexpr double kCollapsedWidth = 175;
    static constexpr double kCollapsedHeight = 32;
    static constexpr double kDefaultExpandedMaxWidth = 540;
    static constexpr double kDefaultExpandedWidthFraction = 0.8;
    static constexpr double kDefaultExpandedHeight = 320;
    static constexpr double kMaxExpandedHeightFraction = 0.85;

    // The default expanded size on a screen: min(0.8 × width, 540) × 320, not clamped.
    static QSizeF defaultExpandedSize(const QRectF& screen);
    static bool isStoredSize(const QSizeF& size) { return size.width() > 0 && size.height() > 0; }

    // The panel frame for a mode on a screen, given the stored expanded size (ignored when
    // collapsed; the default applies when either side is not positive).
    QRectF notchFrame(NotchIslandMode mode, const QRectF& screen, const QSizeF& expandedSize) const;
    // The size a requested expanded size may take on the screen: at least the minimum, at most
    // the screen's width less the padding and 0.85 of its height (the minimum wins on a small
    // screen).
    QSizeF clampExpandedSize(const QSizeF& requested, const QRectF& screen) const;
};

}  // namespace corvanta
