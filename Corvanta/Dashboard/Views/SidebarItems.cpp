#include "Dashboard/Views/SidebarItems.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Account/AvatarImage.h"
#include "Account/Views/ProfileAvatarView.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Localization/UIText.h"

namespace corvanta {

namespace {

void paintRoundedBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border) {
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, fill);
    if (border.alpha() > 0) painter.strokePath(shape, QPen(border, 1));
}

QFont sidebarTitleFont() { return withWeight(dashboardBodyFont(), QFont::Medium); }

// SidebarButton's insets: the outer margin, then the row's padding.
constexpr double kOuterMargin = 8;
constexpr double kCornerRadius = 10;
constexpr double kRowHorizontal = 16;
constexpr double kRowVertical = 10;
constexpr double kIconWidth = 24;
constexpr double kIconSize = 16;
constexpr double kRowSpacing = 12;
constexpr double kBarWidth = 3;
constexpr double kBarHeight = 16;

// ProfileSidebarButton's parts.
constexpr double kAvatarSize = 34;
constexpr double kProfileSpacing = 10;
constexpr double kProfileVertical = 8;
constexpr double kProfileHorizontal = 10;
constexpr double kLineSpacing = 2;

}  // namespace

// ---- Divider ---------------------------------------------------------------------------------

SidebarDivider::SidebarDivider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SidebarDivider::sizeHint() const { return {41, 21}; }

void SidebarDivider::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(QRectF(20, 10, std::max(0, width() - 40), 1), currentPalette().borderSoft);
}

// ---- Hover ---------------------------------------------------------------------------------

HoverButton::HoverButton(QWidget* parent) : QAbstractButton(parent), hover_(this) {
    makeKeyboardButton(*this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HoverButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_.setHovering(true);
}

void HoverButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_.setHovering(false);
}

// ---- Tab -------------------------------------------------------------------------------------

SidebarButton::SidebarButton(std::string icon, QString title, bool isSelected, QWidget* parent)
    : HoverButton(parent), icon_(std::move(icon)), selected_(isSelected) {
    setText(title);
    makePageTab(*this);
    setTabSelected(*this, selected_);
    showFocusRing(*this, [this] {
        QPainterPath ring;
        ring.addRoundedRect(backgroundRect(), kCornerRadius, kCornerRadius);
        return ring;
    });
}

void SidebarButton::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setTabSelected(*this, selected);
    update();
}

void SidebarButton::setTitle(const QString& title) {
    setText(title);
    update();
}

void SidebarButton::setIcon(std::string icon) {
    icon_ = std::move(icon);
    update();
}

QSize SidebarButton::sizeHint() const {
    const double line = std::max(QFontMetricsF(sidebarTitleFont()).height(),
                                 QFontMetricsF(symbolFont(kIconSize, QFont::DemiBold)).height());
    const double width = 2 * kOuterMargin + 2 * kRowHorizontal + kIconWidth + kRowSpacing +
                         QFontMetricsF(sidebarTitleFont()).horizontalAdvance(text()) + kRowSpacing + kBarWidth;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(line + 2 * kRowVertical))};
}

QRectF SidebarButton::backgroundRect() const {
    return QRectF(rect()).adjusted(kOuterMargin, 0, -kOuterMargin, 0);
}

// The row of symbol, title and bar: inside the horizontal padding, and as tall as the item, so a
// squeezed item (a short window) gives up its vertical padding instead of cutting its text.
QRectF SidebarButton::contentRow() const { return backgroundRect().adjusted(kRowHorizontal, 0, -kRowHorizontal, 0); }

QRectF SidebarButton::selectionBarRect() const {
    if (!selected_) return {};
    const QRectF row = contentRow();
    return {row.right() - kBarWidth, row.center().y() - kBarHeight / 2, kBarWidth, kBarHeight};
}

void SidebarButton::paintEvent(QPaintEvent* /*event*/) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double level = hover().level();
    QColor iconColor, titleColor, fill, border;
    if (selected_) {
        iconColor = palette.accent;
        titleColor = palette.textPrimary;
        fill = withOpacity(palette.accent, 0.1);
        border = withOpacity(palette.accent, 0.3);
    } else {
        iconColor = mixedColor(palette.textSecondary, palette.textPrimary, level);
        titleColor = iconColor;
        fill = withOpacity(Qt::white, 0.04 * level);
        border = Qt::transparent;
    }
    const QRectF background = backgroundRect();
    paintRoundedBox(painter, background.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, fill, border);

    const QRectF row = contentRow();
    paintSymbol(painter, QRectF(row.left(), row.top(), kIconWidth, row.height()), icon_, kIconSize, QFont::DemiBold,
                iconColor);
    const double titleLeft = row.left() + kIconWidth + kRowSpacing;
    const double titleRight = selected_ ? row.right() - kBarWidth - kRowSpacing : row.right();
    drawFittedText(painter, QRectF(titleLeft, row.top(), std::max(0.0, titleRight - titleLeft), row.height()), text(),
                   sidebarTitleFont(), 0.85, titleColor);
    if (selected_) {
        const QRectF bar = selectionBarRect();
        ShadowCache::shared().paint(painter, bar, kBarWidth / 2, {palette.accent, 4, QPointF()});
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.accent);
        painter.drawRoundedRect(bar, kBarWidth / 2, kBarWidth / 2);
    }
}

// ---- Account item ----------------------------------------------------------------------------

ProfileSidebarButton::ProfileSidebarButton(Content content, QWidget* parent)
    : HoverButton(parent), content_(std::move(content)) {
    describe();
}

void ProfileSidebarButton::setContent(Content content) {
    content_ = std::move(content);
    describe();
    update();
}

void ProfileSidebarButton::describe() {
    // Named here rather than through setText(), which would turn an "&" in the user's name into a
    // keyboard shortcut.
    setAccessibleName(firstLine());
    setAccessibleDescription(secondLine());
}

QString ProfileSidebarButton::firstLine() const {
    return QString::fromStdString(content_.isLoggedIn ? content_.name : uitext::logIn());
}

QString ProfileSidebarButton::secondLine() const {
    if (content_.isLoggedIn) return content_.isEnglish ? QStringLiteral("Profile") : QStringLiteral("个人资料");
    return content_.isEnglish ? QStringLiteral("Tap to sign in") : QStringLiteral("点击登录");
}

QSize ProfileSidebarButton::sizeHint() const {
    const QFont first = withWeight(dashboardBodyFont(), QFont::DemiBold);
    const double textWidth = std::max(QFontMetricsF(first).horizontalAdvance(firstLine()),
                                      QFontMetricsF(dashboardCaptionFont()).horizontalAdvance(secondLine()));
    const double textHeight =
        QFontMetricsF(first).height() + kLineSpacing + QFontMetricsF(dashboardCaptionFont()).height();
    const double height = std::max(kAvatarSize, textHeight) + 2 * kProfileVertical;
    const double width = 2 * kProfileHorizontal + kAvatarSize + kProfileSpacing + textWidth;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QRectF ProfileSidebarButton::avatarRect() const {
    return {kProfileHorizontal, height() / 2.0 - kAvatarSize / 2, kAvatarSize, kAvatarSize};
}

void ProfileSidebarButton::paintEvent(QPaintEvent* /*event*/) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double level = hover().level();
    paintRoundedBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, withOpacity(Qt::white, 0.06 * level),
                    mixedColor(palette.borderSoft, palette.borderStrong, level));
    paintProfileAvatar(painter, avatarRect(), AvatarImageCache::shared().image(content_.avatarData), palette);

    const QFont first = withWeight(dashboardBodyFont(), QFont::DemiBold);
    const QFontMetricsF firstMetrics(first), secondMetrics(dashboardCaptionFont());
    const double textLeft = avatarRect().right() + kProfileSpacing;
    const double textWidth = std::max(0.0, width() - kProfileHorizontal - textLeft);
    const double textHeight = firstMetrics.height() + kLineSpacing + secondMetrics.height();
    const double top = height() / 2.0 - textHeight / 2;
    painter.setFont(first);
    painter.setPen(palette.textPrimary);
    painter.drawText(QRectF(textLeft, top, textWidth, firstMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     firstMetrics.elidedText(firstLine(), Qt::ElideRight, textWidth));
    painter.setFont(dashboardCaptionFont());
    painter.setPen(palette.textMuted);
    painter.drawText(QRectF(textLeft, top + firstMetrics.height() + kLineSpacing, textWidth, secondMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, secondMetrics.elidedText(secondLine(), Qt::ElideRight, textWidth));
}

}  // namespace corvanta
