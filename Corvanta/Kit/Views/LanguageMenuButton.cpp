#include "Kit/Views/LanguageMenuButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitPainting.h"

namespace corvanta {

LanguageMenuButton::LanguageMenuButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    showFocusRing(*this, [this] {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), 12, 12);
        return outline;
    });
}

void LanguageMenuButton::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    // The shown language is the button's value to assistive tools; its owner names it.
    setAccessibleDescription(label);
    updateGeometry();
    update();
}

QSize LanguageMenuButton::sizeHint() const {
    const QFontMetrics metrics(withWeight(dashboardCaptionFont(), QFont::DemiBold));
    const int width = 10 + metrics.horizontalAdvance(label_) + 6 + 10 + 10;
    return QSize(std::max(110, width), std::max(metrics.height(), 13) + 12);
}

QSize LanguageMenuButton::minimumSizeHint() const { return QSize(110, sizeHint().height()); }

void LanguageMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DashboardThemePalette& palette = currentPalette();
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintGlassSurface(painter, shape, 12, glassFieldLook(palette));
    const QRectF inner = QRectF(rect()).adjusted(10, 6, -10, -6);
    const QRectF chevron(inner.right() - 10, inner.top(), 10, inner.height());
    drawFittedText(painter, QRectF(inner.left(), inner.top(), chevron.left() - 6 - inner.left(), inner.height()), label_,
                   withWeight(dashboardCaptionFont(), QFont::DemiBold), 0.85, palette.textPrimary);
    paintSymbol(painter, chevron, "chevron.down", 10, QFont::DemiBold, palette.textMuted);
}

}  // namespace corvanta
