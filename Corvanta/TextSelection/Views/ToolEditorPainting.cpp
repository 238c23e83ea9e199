#include "TextSelection/Views/ToolEditorPainting.h"

#include <QLineEdit>
#include <QPainter>

#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/LabeledFields.h"

namespace corvanta {

GlassFieldBox* glassLineField(QLineEdit* editor, const QFont& font, QMargins padding, QWidget* parent) {
    editor->setFrame(false);
    editor->setTextMargins(0, 0, 0, 0);
    styleFieldControl(*editor);
    editor->setFont(font);
    return new GlassFieldBox(editor, 10, padding, parent);
}

PillButton::Look outlinedPillLook(const QString& symbol) {
    PillButton::Look look;
    look.symbol = symbol;
    look.font = avenirNextFont(12, QFont::DemiBold);
    look.paddingX = 10;
    look.paddingY = 6;
    look.cornerRadius = 10;
    look.outlined = true;
    return look;
}

void paintToolEditorPlate(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& fill,
                          const QColor& stroke) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(glassShape(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius));
    painter.restore();
}

}  // namespace corvanta
