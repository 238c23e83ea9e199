#include "Account/Views/ProfileAvatarView.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Account/AvatarImage.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitPainting.h"

namespace corvanta {

namespace {

// The avatar's shadow, and the room it needs around the circle.
ShadowSpec avatarShadow(const DashboardThemePalette& palette) {
    return {withOpacity(palette.shadow, 0.4), 6, QPointF(0, 2)};
}

}  // namespace

void paintProfileAvatar(QPainter& painter, const QRectF& circle, const QImage& image,
                        const DashboardThemePalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath disc;
    disc.addEllipse(circle);
    const QRectF ring = circle.adjusted(0.5, 0.5, -0.5, -0.5);
    if (!image.isNull()) {
        ShadowCache::shared().paint(painter, circle, circle.width() / 2, avatarShadow(palette));
        // Fill the square keeping the aspect ratio; the overflow is cropped by the circle.
        const QSizeF filled = QSizeF(image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(circle.center().x() - filled.width() / 2, circle.center().y() - filled.height() / 2,
                            filled.width(), filled.height());
        painter.save();
        painter.setClipPath(disc);
        painter.drawImage(target, image);
        painter.restore();
    } else {
        painter.fillPath(disc, palette.cardTint);
        paintSymbol(painter, circle, "person.fill", circle.width() * 0.42, QFont::DemiBold, palette.textMuted);
    }
    painter.setPen(QPen(palette.borderSoft, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    painter.restore();
}

ProfileAvatarView::ProfileAvatarView(std::optional<std::string> avatarData, double size, QWidget* parent)
    : QWidget(parent), avatarData_(std::move(avatarData)), size_(size) {
    setFixedSize(sizeHint());
}

void ProfileAvatarView::setAvatarData(std::optional<std::string> avatarData) {
    avatarData_ = std::move(avatarData);
    update();
}

QSize ProfileAvatarView::sizeHint() const {
    const QMargins room = shadowMargins(avatarShadow(currentPalette()));
    return {static_cast<int>(std::ceil(size_)) + room.left() + room.right(),
            static_cast<int>(std::ceil(size_)) + room.top() + room.bottom()};
}

QRectF ProfileAvatarView::circleRect() const {
    const QMargins room = shadowMargins(avatarShadow(currentPalette()));
    return {static_cast<double>(room.left()), static_cast<double>(room.top()), size_, size_};
}

void ProfileAvatarView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    paintProfileAvatar(painter, circleRect(), AvatarImageCache::shared().image(avatarData_), currentPalette());
}

}  // namespace corvanta
