#include "Kit/Views/DashboardSwitch.h"

#include <QPainter>
#include <QPainterPath>

#include "Kit/DashboardTheme.h"
#include "Kit/Views/KitAccessibility.h"

namespace corvanta {

DashboardSwitch::DashboardSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    makeKeyboardButton(*this);
    trackKeyboardFocus(*this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DashboardSwitch::setTint(TextColor tint) {
    tint_ = tint;
    update();
}

void DashboardSwitch::setTrackSize(QSize size) {
    trackSize_ = size;
    updateGeometry();
    update();
}

QSize DashboardSwitch::sizeHint() const {
    return trackSize_ + QSize(2 * kRingRoom, 2 * kRingRoom);
}

QRectF DashboardSwitch::trackRect() const {
    const QSizeF size = trackSize_;
    return QRectF(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
}

bool DashboardSwitch::hitButton(const QPoint& position) const { return rect().contains(position); }

void DashboardSwitch::paintEvent(QPaintEvent*) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);

    const QRectF track = trackRect();
    const double radius = track.height() / 2.0;
    QColor offTrack = palette.usesLightAppearance ? QColor(0, 0, 0, 38) : QColor(255, 255, 255, 46);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? (tint_ ? resolved(*tint_) : palette.accent) : offTrack);
    painter.drawRoundedRect(track, radius, radius);

    const double inset = 2.0;
    const double knob = track.height() - 2 * inset;
    const double x = isChecked() ? track.right() - inset - knob : track.left() + inset;
    const QRectF knobRect(x, track.top() + inset, knob, knob);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(knobRect.translated(0, 0.75));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);

    // The ring goes round the track, in the room the widget keeps around it.
    if (hasKeyboardFocus(*this)) {
        const QRectF around = track.adjusted(-kRingRoom, -kRingRoom, kRingRoom, kRingRoom);
        QPainterPath outline;
        outline.addRoundedRect(around, around.height() / 2, around.height() / 2);
        painter.setOpacity(1.0);
        paintFocusRing(painter, outline);
    }
}

}  // namespace corvanta
