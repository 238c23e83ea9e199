#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include "Kit/ColorHelpers.h"  // withOpacity, withAlpha and mixedColor, for the kit's callers too

namespace corvanta {

// The relative luminance of a colour's RGB (0 … 1, opacity ignored), and the contrast ratio of two
// colours (1 … 21), as the web's accessibility guidelines define them.
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);
// The image in shades of grey, its transparency kept.
QImage desaturated(QImage image);

// `font` made smaller, down to `minimumScale` of its pixel size, until `text` fits `width` on one
// line; what still does not fit is for the caller to elide.
QFont shrunkToFit(const QFont& font, const QString& text, double width, double minimumScale);

// The lines of `text` word-wrapped to `width` in `font`: at most `maxLines`, the last one elided
// when the text does not fit.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines);

}  // namespace corvanta
