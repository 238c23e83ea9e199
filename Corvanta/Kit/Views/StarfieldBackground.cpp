#include "Kit/Views/StarfieldBackground.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kit/Backdrop.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/BackdropCover.h"
#include "Kit/Views/KitPainting.h"

namespace corvanta {

namespace {

// Never more than 30 frames a second, never less than one every two seconds.
constexpr int kShortestFrameMs = 33;
constexpr int kLongestFrameMs = 2000;
// A frame comes when the furthest-travelling glow has moved this many device pixels. The glows are
// so soft that their whole 40-point travel changes no pixel by more than about 30 levels in 255, so
// a two-pixel step changes a pixel by one or two levels: finer steps draw frames nobody can see.
constexpr double kFrameStepPixels = 2;
// The glows are blurred and kept on images this many times smaller than they are drawn: the blur
// leaves no detail to lose, and the painter scales them up smoothly as it draws.
constexpr double kGlowDownscale = 8;

// The gradient and the glows are composed at this fraction of the device resolution and scaled up
// smoothly over the repainted area: they change by less than a level in 255 from one device pixel to
// the next, so the scaling loses nothing, and a frame scales one image instead of filling a gradient
// and scaling three glows over the whole area.
constexpr int kSmoothDownscale = 4;
// Qt's raster engine hands a draw of about a hundred spans (rows, or pieces of rows in a clipped
// area) or more to its pool of drawing threads, waking each of them for a few rows of work; for these
// light blends the waking costs more than the drawing. So a repaint draws in bands this many logical
// pixels high (a few pieces a row, two device rows a pixel at the most), and the low-resolution
// composition in bands of this many rows: each band stays on this thread.
constexpr int kBandHeight = 8;
constexpr int kSmoothBandRows = 64;

// Runs `draw(top)` once for each band `rows` high across `area` (in the painter's coordinates), from
// its top down, with the painter clipped to the band.
template <typename Draw>
void drawInBands(QPainter& painter, const QRect& area, int rows, Draw draw) {
    for (int top = area.top(); top <= area.bottom(); top += rows) {
        painter.save();
        painter.setClipRect(QRect(area.left(), top, area.width(), rows), Qt::IntersectClip);
        draw(top);
        painter.restore();
    }
}

// The pixels of `layer` that are not fully transparent, in its logical coordinates (rounded out to
// whole logical pixels), split into bands of `bandHeight` logical rows from the top.
std::vector<QRegion> opaqueAreaByBand(const QImage& layer, int bandHeight) {
    const double ratio = layer.devicePixelRatio();
    std::vector<QRegion> bands(static_cast<std::size_t>(std::ceil(layer.height() / ratio / bandHeight)));
    for (int y = 0; y < layer.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < layer.width();) {
            if (qAlpha(row[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < layer.width() && qAlpha(row[x]) != 0) ++x;
            const QRect run = QRectF(start / ratio, y / ratio, (x - start) / ratio, 1 / ratio).toAlignedRect();
            for (int band = run.top() / bandHeight; band <= run.bottom() / bandHeight; ++band) {
                if (band >= 0 && static_cast<std::size_t>(band) < bands.size()) bands[band] += run;
            }
        }
    }
    return bands;
}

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
    return QPixmap::fromImage(gaussianBlurred(small, kStarfieldBlurRadius / 2 * scale));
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
    frameTimer_.setSingleShot(true);
    frameTimer_.setInterval(kShortestFrameMs);
    connect(&frameTimer_, &QTimer::timeout, this, &StarfieldBackground::advanceFrame);
}

void StarfieldBackground::setClock(Clock clock) { clock_ = clock ? std::move(clock) : Clock(steadySeconds); }

void StarfieldBackground::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!animationStart_) animationStart_ = clock_();
    scheduleFrame();
}

double StarfieldBackground::phaseNow() const {
    return animationStart_ ? starfieldDriftPhase(clock_() - *animationStart_) : 0;
}

double StarfieldBackground::driftStep() const {
    return kFrameStepPixels / (starfieldDriftReach() * std::max(1.0, devicePixelRatioF()));
}

void StarfieldBackground::scheduleFrame() {
    if (!animationStart_ || !isVisible()) return;
    const double elapsed = clock_() - *animationStart_;
    const double wait = starfieldNextDriftChange(elapsed, driftStep()) - elapsed;
    frameTimer_.start(std::clamp(static_cast<int>(std::ceil(wait * 1000)), kShortestFrameMs, kLongestFrameMs));
}

void StarfieldBackground::advanceFrame() {
    smoothPhase_.reset();  // a drift frame draws the glows where they are now
    const QRegion region = frameRegion();
    if (!region.isEmpty()) update(region);
    scheduleFrame();
}

QRegion StarfieldBackground::frameRegion() const {
    // Every place a glow reaches anywhere along its travel: the pixels a drift can change.
    QRegion reach;
    const QPointF centre = QRectF(rect()).center();
    const double margin = glowMargin();
    for (const StarfieldShape& shape : starfieldShapes()) {
        const QSizeF size = shape.size + QSizeF(2 * margin, 2 * margin);
        const QRectF rest(centre + shape.restOffset - QPointF(size.width() / 2, size.height() / 2), size);
        const QRectF drifted = rest.translated(shape.driftOffset - shape.restOffset);
        reach += rest.united(drifted).toAlignedRect();
    }
    return (reach & rect()) - coveredRegion();
}

namespace {

// Adds what `widget` and the widgets inside it cover, in window coordinates, within `clip` (the
// part of the window its parents show).
void collectCovers(const QWidget& widget, const QWidget& window, const QRect& clip, QRegion& covered) {
    const QPoint origin = widget.mapTo(&window, QPoint(0, 0));
    const QRect area = QRect(origin, widget.size()) & clip;
    if (area.isEmpty()) return;
    if (const auto* cover = dynamic_cast<const BackdropCover*>(&widget)) {
        covered += cover->coveredRegion().translated(origin) & area;
        return;
    }
    for (const QObject* child : widget.children()) {
        const auto* inner = qobject_cast<const QWidget*>(child);
        if (inner != nullptr && !inner->isWindow() && !inner->isHidden()) collectCovers(*inner, window, area, covered);
    }
}

// The part of the window `widget` shows: its rectangle clipped by every parent's, in window coordinates.
QRect shownArea(const QWidget& widget, const QWidget& window) {
    QRect area(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* node = &widget; node != &window && node->parentWidget() != nullptr;) {
        node = node->parentWidget();
        area &= QRect(node->mapTo(&window, QPoint(0, 0)), node->size());
    }
    return area;
}

}  // namespace

QRegion StarfieldBackground::coveredRegion() const {
    const QWidget& window = *this->window();
    QRegion covered;
    // Whatever is painted after this widget: the later siblings of it and of each of its parents.
    for (const QWidget* node = this; node != &window && node->parentWidget() != nullptr; node = node->parentWidget()) {
        const QWidget& parent = *node->parentWidget();
        const QRect clip = shownArea(parent, window);
        bool above = false;
        for (const QObject* child : parent.children()) {
            if (child == node) {
                above = true;
                continue;
            }
            const auto* sibling = qobject_cast<const QWidget*>(child);
            if (above && sibling != nullptr && !sibling->isWindow() && !sibling->isHidden()) {
                collectCovers(*sibling, window, clip, covered);
            }
        }
    }
    return covered.translated(-mapTo(&window, QPoint(0, 0)));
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

    if (glowsChanged) {
        for (std::size_t i = 0; i < glows_.size(); ++i) glows_[i] = renderGlow(i, palette, pixelRatio);
    }
    if (sizeChanged) {
        gridAndNoise_ = renderGridAndNoise(size(), pixelRatio);
        gridAndNoiseBands_ = opaqueAreaByBand(gridAndNoise_.toImage(), kBandHeight);
    }
    smoothPhase_.reset();
}

void StarfieldBackground::ensureSmoothLayer(const DashboardThemePalette& palette, double pixelRatio, double phase) {
    // A repaint between drift frames (something on the background changing) keeps the glows where
    // the last frame drew them until they have moved a frame's step: the area then matches its
    // surroundings, and the composition is not redone for each such repaint.
    if (smoothPhase_ && std::abs(*smoothPhase_ - phase) < driftStep()) return;
    smoothPhase_ = phase;
    const double scale = pixelRatio / kSmoothDownscale;
    const QSize wanted(static_cast<int>(std::ceil(width() * scale)), static_cast<int>(std::ceil(height() * scale)));
    if (smooth_.size() != wanted) smooth_ = QImage(wanted, QImage::Format_RGB32);
    QPainter painter(&smooth_);
    const QRectF area(rect());
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, palette.backgroundTop);
    gradient.setColorAt(1, palette.backgroundBottom);
    const QPointF centre = area.center();
    const double margin = glowMargin();
    const auto shapes = starfieldShapes();
    drawInBands(painter, smooth_.rect(), kSmoothBandRows, [&](int /*top*/) {
        painter.scale(scale, scale);
        // The image reaches up to a low-resolution pixel past the widget: the gradient fills it all.
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(wanted) / scale), gradient);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const QSizeF size = shapes[i].size + QSizeF(2 * margin, 2 * margin);
            const QPointF topLeft =
                centre + starfieldOffset(shapes[i], phase) - QPointF(size.width() / 2, size.height() / 2);
            painter.drawPixmap(QRectF(topLeft, size), glows_[i], QRectF(glows_[i].rect()));
        }
    });
}

void StarfieldBackground::paintFrame(QPainter& painter, double phase) {
    const DashboardThemePalette& palette = currentPalette();
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    ensureStillLayers(palette, ratio);
    ensureSmoothLayer(palette, ratio, phase);
    const QRectF smoothArea(QPointF(0, 0), QSizeF(smooth_.size()) * (kSmoothDownscale / ratio));
    const QRect bounds = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() & rect() : rect();
    // Bands start at multiples of their height, where the overlay's own pixels are kept by band.
    const int first = bounds.top() / kBandHeight * kBandHeight;
    drawInBands(painter, QRect(bounds.left(), first, bounds.width(), bounds.bottom() + 1 - first), kBandHeight,
                [&](int top) {
                    painter.setRenderHint(QPainter::SmoothPixmapTransform);
                    painter.drawImage(smoothArea, smooth_);
                    // The grid and noise cover a few pixels in a hundred: soft light only on those.
                    const auto band = static_cast<std::size_t>(top / kBandHeight);
                    if (band >= gridAndNoiseBands_.size() || gridAndNoiseBands_[band].isEmpty()) return;
                    painter.setClipRegion(gridAndNoiseBands_[band], Qt::IntersectClip);
                    painter.setCompositionMode(QPainter::CompositionMode_SoftLight);
                    painter.drawPixmap(0, 0, gridAndNoise_);
                });
}

void StarfieldBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    paintFrame(painter, phaseNow());
}

}  // namespace corvanta
