#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QLabel;
class QPainter;
class QWidget;

// Small pieces shared by the custom-tool editor's views.
namespace corvanta {

// A label in `font` and `color` that shows its text literally (tool names and definitions are the
// user's text: no markup, links or images), wrapping at word boundaries when asked.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wraps = false);

// The plate behind the tool card, the empty editor and the list rows: a rounded rectangle filled
// with `fill` and outlined by a 1 px `stroke` that stays inside `rect`.
void paintToolEditorPlate(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& fill,
                          const QColor& stroke);

}  // namespace corvanta
