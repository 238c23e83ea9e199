#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

#include "Platform/ScreenLayout.h"

namespace corvanta {

// Where the toolbox's top-left corner goes, in logical top-left coordinates. The screen is the
// first whose geometry holds `anchor`, else the primary. A kept origin (`locked`) is only
// re-clamped; otherwise the panel goes 6 points right of the caret's left edge and 10 points below
// its bottom, or, without a caret, 8 points right of and 10 points below the anchor. The panel then
// keeps 12 points from every edge of the screen's available area; where it does not fit, the left
// and top margins win. nullopt without screens.
std::optional<QPointF> panelOrigin(const std::vector<ScreenInfo>& screens, QPointF anchor,
                                   const std::optional<QRectF>& caret, const std::optional<QPointF>& locked,
                                   QSizeF panelSize);

}  // namespace corvanta
