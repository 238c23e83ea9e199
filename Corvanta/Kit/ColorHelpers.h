#pragma once

#include <QColor>

// Colour arithmetic shared by every layer that paints, free of widgets (QtGui only), so the
// services' themes and the painted kit use the same helpers. Kit/Views/DrawingHelpers.h includes it.
namespace corvanta {

// `color` with its opacity multiplied by `opacity`, the result kept within 0 … 1.
QColor withOpacity(QColor color, double opacity);
// `color` with its opacity set to `alpha` (kept within 0 … 1), whatever its own opacity was.
QColor withAlpha(QColor color, double alpha);
// The colour `amount` (0 … 1) of the way from `from` to `to`, opacity included.
QColor mixedColor(const QColor& from, const QColor& to, double amount);

}  // namespace corvanta
