#include "Input/Views/HotkeyToastView.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <utility>

#include "Foundation/GuiKit.h"
#include "Input/HudStyle.h"
#include "Input/Views/HudPainting.h"
#include "Kit/ColorHelpers.h"
#include "Kit/Views/GlassSurfaces.h"

namespace corvanta {

namespace {

constexpr double kGlowSeconds = 0.18;
constexpr double kPulseSeconds = 0.9;
constexpr double kCardRadius = 18;
constexpr double kBadgeSize = 28;
constexpr double kRingSize = 120;
constexpr int kFrameIntervalMs = 16;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QFont toastFont(double pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(static_cast<int>(pixelSize));
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

HotkeyToastView::HotkeyToastView(QWidget* parent) : QWidget(parent), clock_(steadySeconds) {
    setAttribute(Qt::WA_TranslucentBackground);
    frameTimer_.setInterval(kFrameIntervalMs);
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        update();
        if (!isMoving()) frameTimer_.stop();
    });
}

void HotkeyToastView::setClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(steadySeconds); }

void HotkeyToastView::present(bool isEnabled) {
    isEnabled_ = isEnabled;
    ++trigger_;
    presentedAt_ = clock_();
    if (isVisible() && isMoving()) frameTimer_.start();
    update();
}

QColor HotkeyToastView::accentColor() const {
    return isEnabled_ ? QColor::fromRgbF(0.35f, 0.9f, 0.7f) : QColor::fromRgbF(0.95f, 0.5f, 0.45f);
}

QString HotkeyToastView::symbolName() const {
    return isEnabled_ ? QStringLiteral("keyboard.fill") : QStringLiteral("keyboard");
}

// These texts stay English in every interface language.
QString HotkeyToastView::label() const {
    return isEnabled_ ? QStringLiteral("Hotkeys Enabled") : QStringLiteral("Hotkeys Disabled");
}

double HotkeyToastView::elapsed() const { return trigger_ == 0 ? 0 : clock_() - presentedAt_; }

bool HotkeyToastView::isMoving() const { return trigger_ > 0 && elapsed() <= kPulseSeconds; }

double HotkeyToastView::glowProgress() const {
    return trigger_ == 0 ? 0 : hud::easeOut(std::clamp(elapsed() / kGlowSeconds, 0.0, 1.0));
}

double HotkeyToastView::pulseProgress() const {
    return trigger_ == 0 ? 0 : hud::easeOut(std::clamp(elapsed() / kPulseSeconds, 0.0, 1.0));
}

void HotkeyToastView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor accent = accentColor();
    const double glow = glowProgress();
    const double pulse = pulseProgress();
    const QPointF centre(kWidth / 2, kHeight / 2);

    // The ring behind the card.
    const double ringSize = kRingSize * mix(0.85, 1.15, pulse);
    painter.setOpacity(mix(0.5, 0, pulse));
    painter.setPen(QPen(withAlpha(accent, 0.45), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, ringSize / 2, ringSize / 2);
    painter.setOpacity(1);

    // The card: badge and label in a row, padded 16 × 10.
    const QFont labelFont = toastFont(14);
    const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(label());
    const QSizeF card(16 + kBadgeSize + 10 + labelWidth + 16, 10 + kBadgeSize + 10);
    const QRectF cardRect(centre.x() - card.width() / 2, centre.y() - card.height() / 2, card.width(), card.height());
    // The glow's opacity follows the animation: it is the painter's, so that the shadow cache keeps
    // one sprite per accent colour rather than one for each opacity the glow passes through.
    painter.setOpacity(mix(0.3, 0.5, glow));
    ShadowCache::shared().paint(painter, cardRect, kCardRadius, {withAlpha(accent, 1), 12, QPointF(0, 6)});
    painter.setOpacity(1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 20));  // the thin translucent material under the tint
    painter.drawRoundedRect(cardRect, kCardRadius, kCardRadius);
    painter.setBrush(withAlpha(Qt::black, mix(0.25, 0.35, glow)));
    painter.drawRoundedRect(cardRect, kCardRadius, kCardRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(accent, mix(0.25, 0.6, glow)), 1));
    painter.drawRoundedRect(cardRect.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);

    const QRectF badge(cardRect.left() + 16, cardRect.top() + 10, kBadgeSize, kBadgeSize);
    painter.setBrush(withAlpha(accent, 0.16));
    painter.setPen(QPen(withAlpha(accent, 0.45), 1));
    painter.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(toastFont(16));
    painter.setPen(accent);
    painter.drawText(badge, Qt::AlignCenter, symbolGlyph(symbolName().toStdString()));

    painter.setFont(labelFont);
    painter.setPen(withAlpha(Qt::white, 0.95));
    painter.drawText(QRectF(badge.right() + 10, cardRect.top(), labelWidth + 1, card.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label());
}

void HotkeyToastView::showEvent(QShowEvent* event) {
    if (isMoving()) frameTimer_.start();
    QWidget::showEvent(event);
}

void HotkeyToastView::hideEvent(QHideEvent* event) {
    frameTimer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace corvanta
