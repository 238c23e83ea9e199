#include "Account/Views/GoogleLogoMark.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace corvanta {

const QColor GoogleLogoMark::blue = QColor::fromRgbF(0.26f, 0.52f, 0.96f);
const QColor GoogleLogoMark::red = QColor::fromRgbF(0.86f, 0.26f, 0.20f);
const QColor GoogleLogoMark::yellow = QColor::fromRgbF(0.98f, 0.74f, 0.05f);
const QColor GoogleLogoMark::green = QColor::fromRgbF(0.20f, 0.67f, 0.32f);

namespace {
// Half the stroke sticks out of the circle: 0.11 of the size on each side.
constexpr double kOverhang = 0.11;
}  // namespace

GoogleLogoMark::GoogleLogoMark(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(sizeHint());
}

QSize GoogleLogoMark::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_ * (1 + 2 * kOverhang)));
    return {side, side};
}

QRectF GoogleLogoMark::markRect() const {
    const QPointF centre = QRectF(rect()).center();
    return {centre.x() - size_ / 2, centre.y() - size_ / 2, size_, size_};
}

void GoogleLogoMark::paintMark(QPainter& painter, const QRectF& square) {
    const double size = square.width();
    const double lineWidth = 0.22 * size;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline runs clockwise from its rightmost point, each colour a quarter of it, and the whole
    // is turned 45° counterclockwise: yellow faces right, red down, green left, blue up. Qt counts
    // angles counterclockwise in sixteenths of a degree.
    struct Arc {
        QColor color;
        int startDegrees;
    };
    const Arc arcs[] = {{yellow, -45}, {red, -135}, {green, 135}, {blue, 45}};
    for (const Arc& arc : arcs) {
        QPen pen(arc.color, lineWidth);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(square, arc.startDegrees * 16, 90 * 16);
    }
    const QPointF centre = square.center();
    const double barWidth = 0.45 * size, barHeight = 0.9 * lineWidth;
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawRect(QRectF(centre.x() + 0.18 * size - barWidth / 2, centre.y() - barHeight / 2, barWidth, barHeight));
    painter.restore();
}

void GoogleLogoMark::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintMark(painter, markRect());
}

}  // namespace corvanta
