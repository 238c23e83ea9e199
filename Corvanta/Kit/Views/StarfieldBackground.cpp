#include "Kit/Views/StarfieldBackground.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Kit/Backdrop.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/KitPainting.h"

namespace corvanta {

namespace {

constexpr int kFrameIntervalMs = 33;
// The blur is computed on an image this many times smaller than the glow, then scaled up.
constexpr double kGlowDownscale = 8;

// The glow's blur reaches this far beyond its shape.
double glowMargin() { return std::ceil(kStarfieldBlurRadius * 1.5); }

}  // namespace

QPixmap renderGlow(std::size_t index, const DashboardThemePalette& palette, double pixelRatio) {
    const StarfieldShape& shape = starfieldShapes()[index];
    const double margin = glowMargin();
    const QSizeF logical = shape.size + QSizeF(2 * margin, 2 * margin);
    const double scale = pixelRatio / kGlowDownscale;
    QImage small(static_cast<int>(std::ceil(logical.width() * scale)),
                 static_cast<int>(std::ceil(logical.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.setPen(Qt::NoPen);
        const QRectF rect(QPointF(margin, margin), shape.size);
        if (index == 0) {
            QLinearGradient fill(rect.topLeft(), rect.bottomRight());
            fill.setColorAt(0, withOpacity(palette.accent, 0.25));
            fill.setColorAt(1, Qt::transparent);
            painter.setBrush(fill);
        } else {
            painter.setBrush(index == 1 ? withOpacity(palette.accentSoft, 0.25) : withOpacity(palette.nebulaBlue, 0.3));
        }
        painter.drawRoundedRect(rect, shape.cornerRadius, shape.cornerRadius);
    }
    const QImage blurred = gaussianBlurred(small, kStarfieldBlurRadius / 2 * scale);
    QPixmap glow = QPixmap::fromImage(blurred.scaled(static_cast<int>(std::ceil(logical.width() * pixelRatio)),
                                                     static_cast<int>(std::ceil(logical.height() * pixelRatio)),
                                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    glow.setDevicePixelRatio(pixelRatio);
    return glow;
}

QPixmap renderGridAndNoise(QSize size, double pixelRatio) {
    QImage layer(static_cast<int>(std::ceil(size.width() * pixelRatio)),
                 static_cast<int>(std::ceil(size.height() * pixelRatio)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(pixelRatio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setPen(QPen(withOpacity(Qt::white, kStarfieldGridOpacity), 1));
    painter.drawPath(gridLinePath(QSizeF(size), kStarfieldGridSpacing));
    for (const NoiseDot& dot : noiseDots(size.width(), size.height(), kStarfieldNoiseIntensity, kStarfieldNoiseSeed)) {
        painter.fillRect(QRectF(dot.x, dot.y, 1, 1), withOpacity(Qt::white, dot.opacity));
    }
    painter.end();
    return QPixmap::fromImage(layer);
}

StarfieldBackground::StarfieldBackground(QWidget* parent) : QWidget(parent), clock_(steadySeconds) {
    frameTimer_.setInterval(kFrameIntervalMs);
    connect(&frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void StarfieldBackground::setClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(steadySeconds); }

void StarfieldBackground::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!animationStart_) animationStart_ = clock_();
    frameTimer_.start();
}

void StarfieldBackground::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frameTimer_.stop();
}

void StarfieldBackground::ensureStillLayers(const DashboardThemePalette& palette, double pixelRatio) {
    const StillKey key{{palette.backgroundTop.rgba(), palette.backgroundBottom.rgba(), palette.accent.rgba(),
                        palette.accentSoft.rgba(), palette.nebulaBlue.rgba()},
                       size(),
                       pixelRatio};
    if (stillKey_ == key) return;
    ++staticBuilds_;
    const bool glowsChanged = !stillKey_ || stillKey_->colors != key.colors || stillKey_->pixelRatio != pixelRatio;
    const bool sizeChanged = !stillKey_ || stillKey_->size != key.size || stillKey_->pixelRatio != pixelRatio;
    stillKey_ = key;

    QImage gradient(static_cast<int>(std::ceil(width() * pixelRatio)), static_cast<int>(std::ceil(height() * pixelRatio)),
                    QImage::Format_ARGB32_Premultiplied);
    gradient.setDevicePixelRatio(pixelRatio);
    {
        QPainter painter(&gradient);
        const QRectF area(rect());
        QLinearGradient fill(area.topLeft(), area.bottomRight());
        fill.setColorAt(0, palette.backgroundTop);
        fill.setColorAt(1, palette.backgroundBottom);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, fill);
    }
    gradient_ = QPixmap::fromImage(gradient);
    if (glowsChanged) {
        for (std::size_t i = 0; i < glows_.size(); ++i) glows_[i] = renderGlow(i, palette, pixelRatio);
    }
    if (sizeChanged) gridAndNoise_ = renderGridAndNoise(size(), pixelRatio);
}

void StarfieldBackground::paintFrame(QPainter& painter, double phase) {
    const DashboardThemePalette& palette = currentPalette();
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    ensureStillLayers(palette, ratio);
    painter.drawPixmap(0, 0, gradient_);
    const QPointF centre = QRectF(rect()).center();
    const double margin = glowMargin();
    const auto shapes = starfieldShapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const QPointF offset = starfieldOffset(shapes[i], phase);
        const QPointF topLeft = centre + offset - QPointF(shapes[i].size.width() / 2 + margin,
                                                          shapes[i].size.height() / 2 + margin);
        painter.drawPixmap(topLeft, glows_[i]);
    }
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SoftLight);
    painter.drawPixmap(0, 0, gridAndNoise_);
    painter.restore();
}

void StarfieldBackground::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const double phase = animationStart_ ? starfieldDriftPhase(clock_() - *animationStart_) : 0;
    paintFrame(painter, phase);
}

}  // namespace corvanta
