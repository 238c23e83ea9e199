#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <QMargins>

#include "Kit/Views/PillButton.h"

class QLineEdit;
class QPainter;
class QWidget;

// Small pieces shared by the custom-tool editor's views.
namespace corvanta {

class GlassFieldBox;

// A single-line field on the field glass (corner radius 10), its text in `font` and textPrimary,
// `padding` in from the glass.
GlassFieldBox* glassLineField(QLineEdit* editor, const QFont& font, QMargins padding, QWidget* parent);

// The small outlined pills of the editor ("Add Tool", "Generate Definition"): 12 px semibold,
// padded 10 by 6, corner radius 10, ringed in borderSoft.
PillButton::Look outlinedPillLook(const QString& symbol = {});

// The plate behind the tool card, the empty editor and the list rows: a rounded rectangle filled
// with `fill` and outlined by a 1 px `stroke` that stays inside `rect`.
void paintToolEditorPlate(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& fill,
                          const QColor& stroke);

}  // namespace corvanta
