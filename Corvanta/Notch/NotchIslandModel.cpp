#include "Notch/NotchIslandModel.h"

#include <algorithm>

namespace corvanta {

std::string_view rawValue(NotchIslandMode mode) {
    switch (mode) {
        case NotchIslandMode::collapsed: return "collapsed";
        case NotchIslandMode::expandedHover: return "expandedHover";
        case NotchIslandMode::expandedPinned: return "expandedPinned";
    }
    return "collapsed";
}

std::optional<NotchIslandMode> notchIslandModeFromRawValue(std::string_view raw) {
    for (const NotchIslandMode mode :
         {NotchIslandMode::collapsed, NotchIslandMode::expandedHover, NotchIslandMode::expandedPinned}) {
        if (rawValue(mode) == raw) return mode;
    }
    return std::nullopt;
}

void NotchIslandModel::setHovering(bool hovering) {
    if (mode.value() == NotchIslandMode::expandedPinned) return;
    mode.set(hovering ? NotchIslandMode::expandedHover : NotchIslandMode::collapsed);
}

void NotchIslandModel::togglePin() {
    mode.set(mode.value() == NotchIslandMode::expandedPinned ? NotchIslandMode::collapsed
                                                             : NotchIslandMode::expandedPinned);
}

QSizeF NotchLayoutEngine::defaultExpandedSize(const QRectF& screen) {
    return {std::min(kDefaultExpandedWidthFraction * screen.width(), kDefaultExpandedMaxWidth), kDefaultExpandedHeight};
}

QRectF NotchLayoutEngine::notchFrame(NotchIslandMode mode, const QRectF& screen, const QSizeF& expandedSize) const {
    QSizeF size(kCollapsedWidth, kCollapsedHeight);
    if (isExpanded(mode))
        size = isStoredSize(expandedSize) ? clampExpandedSize(expandedSize, screen) : defaultExpandedSize(screen);
    double x = screen.center().x() - size.width() / 2;
    x = std::max(x, screen.left() + horizontalPadding);
    // Applied last: on a screen narrower than the island this bound wins.
    x = std::min(x, screen.left() + screen.width() - size.width() - horizontalPadding);
    return {x, screen.top(), size.width(), size.height()};
}

QSizeF NotchLayoutEngine::clampExpandedSize(const QSizeF& requested, const QRectF& screen) const {
    const double maxWidth = std::max(screen.width() - 2 * horizontalPadding, minExpandedWidth);
    const double maxHeight = std::max(kMaxExpandedHeightFraction * screen.height(), minExpandedHeight);
    return {std::min(maxWidth, std::max(requested.width(), minExpandedWidth)),
            std::min(maxHeight, std::max(requested.height(), minExpandedHeight))};
}

}  // namespace corvanta
