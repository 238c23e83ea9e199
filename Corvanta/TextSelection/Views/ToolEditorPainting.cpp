#include "TextSelection/Views/ToolEditorPainting.h"

#include <QLabel>
#include <QPainter>

#include "Dashboard/Views/GlassSurfaces.h"
#include "Dashboard/Views/KitPainting.h"

namespace corvanta {

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wraps) {
    QLabel* label = wraps ? wrappingColouredLabel(text, font, color, parent) : colouredLabel(text, font, color, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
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
