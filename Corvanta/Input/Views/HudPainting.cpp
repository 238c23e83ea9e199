#include "Input/Views/HudPainting.h"

#include <QConicalGradient>
#include <QDateTime>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "Foundation/GuiKit.h"
#include "Kit/ColorHelpers.h"

namespace corvanta::hud {

namespace {

constexpr double kHorizontalPadding = 12;
constexpr double kVerticalPadding = 6;
constexpr double kRowSpacing = 10;
constexpr double kStackSpacing = 6;
constexpr double kTitleSpacing = 2;
constexpr double kTranscriptWidth = 200;
constexpr int kTranscriptMaxLines = 2;

QFont monospacedFont(double pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    font.setWeight(weight);
    return font;
}

QFont titleFont() { return monospacedFont(13, QFont::DemiBold); }
QFont subtitleFont() { return monospacedFont(10, QFont::Medium); }
QFont transcriptFont() { return monospacedFont(10, QFont::Normal); }

QPainterPath roundedShape(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QRectF circleRect(const QPointF& centre, double diameter) {
    return {centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter};
}

// A gradient swept clockwise from `startAngle` (degrees, 0 at three o'clock) through evenly spaced
// colours, as the card's glow and the orb's ring draw it.
QConicalGradient clockwiseSweep(const QPointF& centre, double startAngle, std::initializer_list<QColor> colors) {
    // Qt sweeps counter-clockwise from its start angle; mirrored stops sweep the other way.
    QConicalGradient gradient(centre, -startAngle);
    const auto count = static_cast<double>(colors.size() - 1);
    double index = 0;
    for (const QColor& color : colors) gradient.setColorAt(1.0 - index++ / count, color);
    return gradient;
}

QPen strokePen(const QBrush& brush, double width) {
    QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// A glyph or text with the orb's soft dark shadow under it.
void paintShadowedText(QPainter& painter, const QRectF& frame, const QString& text, const QColor& color) {
    painter.setPen(withOpacity(Qt::black, 0.12));
    for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        painter.drawText(frame.translated(offset), Qt::AlignCenter, text);
    painter.setPen(color);
    painter.drawText(frame, Qt::AlignCenter, text);
}

void paintBurst(QPainter& painter, const QPointF& centre, const QColor& accent, double elapsed) {
    const double circles = easeOut(std::clamp(elapsed / 0.65, 0.0, 1.0));
    const auto ring = [&](double lineWidth, double opacity, double fromScale, double toScale, double fromAlpha) {
        const double scale = fromScale + (toScale - fromScale) * circles;
        painter.setOpacity(fromAlpha * (1 - circles));
        painter.setPen(strokePen(withOpacity(accent, opacity), lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circleRect(centre, 48 * scale));
    };
    ring(1.4, 0.35, 0.45, 1.7, 0.85);
    ring(1.0, 0.2, 0.65, 2.1, 0.65);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(accent, 0.75));
    for (int i = 0; i < 10; ++i) {
        const double progress = easeOut(std::clamp((elapsed - 0.02 * i) / 0.55, 0.0, 1.0));
        const double distance = 8 + 20 * progress;
        painter.save();
        painter.setOpacity(1 - progress);
        painter.translate(centre);
        painter.rotate(36.0 * i);
        painter.drawRoundedRect(QRectF(-1, -distance - 4, 2, 8), 1, 1);
        painter.restore();
    }
    painter.setOpacity(1);
}

void paintWaveform(QPainter& painter, const QPointF& centre, const QColor& color, double elapsed) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, 0.9));
    for (int i = 0; i < 5; ++i) {
        const double delay = 0.08 * i;
        const double phase = elapsed < delay ? 0 : oscillation(elapsed - delay, 0.55);
        const double height = 5 + 7 * phase;
        const double x = centre.x() - 9 + 4 * i;
        painter.drawRoundedRect(QRectF(x, centre.y() - height / 2, 2, height), 1, 1);
    }
}

void paintCustomText(QPainter& painter, const QRectF& frame, const QString& text, const QColor& color) {
    QFont font = systemPixelFont(12, QFont::DemiBold);
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (width > frame.width()) font.setPixelSize(static_cast<int>(std::max(12 * 0.6, 12 * frame.width() / width)));
    painter.setFont(font);
    const QString fitted = QFontMetricsF(font).elidedText(text, Qt::ElideRight, frame.width());
    paintShadowedText(painter, frame, fitted, color);
}

void paintCentre(QPainter& painter, const QPointF& centre, const TechOrbLook& look) {
    if (look.showsWaveform) {
        paintWaveform(painter, centre, withOpacity(look.accent, 0.85), look.waveformElapsed);
        return;
    }
    const QRectF frame = circleRect(centre, kOrbSize);
    const QColor color = withOpacity(look.accent, 0.9);
    if (look.customSymbol && look.customSymbol->kind == HudSymbolContent::Kind::text) {
        paintCustomText(painter, frame, look.customSymbol->text, color);
        return;
    }
    if (look.customSymbol && look.customSymbol->kind == HudSymbolContent::Kind::image) {
        const QImage& image = look.customSymbol->image;
        const QSizeF fitted = QSizeF(image.size()).scaled(16, 16, Qt::KeepAspectRatio);
        const QRectF target(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2, fitted.width(),
                            fitted.height());
        painter.drawImage(target, image);
        return;
    }
    painter.setFont(systemPixelFont(11, QFont::DemiBold));
    paintShadowedText(painter, frame, symbolGlyph(look.iconName), color);
}

QStringList textLines(const QString& text, const QFont& font, double width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

double titleStackHeight(const HudCardLook& look) {
    double height = QFontMetricsF(titleFont()).height();
    if (look.subtitle) height += kTitleSpacing + QFontMetricsF(subtitleFont()).height();
    return height;
}

double transcriptHeight(const QString& transcript) {
    return static_cast<double>(transcriptLines(transcript).size()) * QFontMetricsF(transcriptFont()).lineSpacing();
}

}  // namespace

double easeOut(double t) { return 1 - (1 - t) * (1 - t); }

double glowAngleAt(double seconds) { return std::fmod(seconds * 360 * 0.25, 360.0); }

void paintHudBackground(QPainter& painter, const QRectF& rect, const HudBackgroundLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedShape(rect, look.cornerRadius);

    painter.save();
    painter.setClipPath(shape);
    painter.fillPath(shape, look.background);
    if (!look.backgroundImage.isNull()) {
        const QSizeF filled = QSizeF(look.backgroundImage.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(rect.center().x() - filled.width() / 2, rect.center().y() - filled.height() / 2,
                            filled.width(), filled.height());
        painter.setOpacity(0.88);
        painter.drawImage(target, look.backgroundImage);
        painter.setOpacity(1);
    }
    QLinearGradient sheen(rect.topLeft(), rect.bottomRight());
    sheen.setColorAt(0, withOpacity(Qt::white, 0.28));
    sheen.setColorAt(0.5, withOpacity(Qt::white, 0.08));
    sheen.setColorAt(1, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.fillPath(shape, sheen);
    painter.restore();

    const QRectF edge = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(strokePen(withOpacity(look.border, 0.2 + 0.15 * look.pulse), 1));
    painter.drawRoundedRect(edge, look.cornerRadius, look.cornerRadius);

    QLinearGradient highlight(rect.topLeft(), rect.bottomRight());
    highlight.setColorAt(0, withOpacity(Qt::white, 0.55));
    highlight.setColorAt(0.5, withOpacity(Qt::white, 0));
    highlight.setColorAt(1, withOpacity(Qt::white, 0.3));
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    painter.setPen(strokePen(highlight, 1));
    painter.drawRoundedRect(edge, look.cornerRadius, look.cornerRadius);

    // The glow: a stroke inside the edge, haloed by wider faint strokes in its own colour.
    const double width = std::max(2.0, 0.02 * std::min(rect.width(), rect.height()));
    const QRectF glowEdge = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const double glowRadius = std::max(0.0, look.cornerRadius - width / 2);
    const QConicalGradient sweep =
        clockwiseSweep(rect.center(), look.glowAngle,
                       {Qt::transparent, withOpacity(look.glow, 0.15), withOpacity(look.glow, 0.85),
                        withOpacity(look.glow, 0.2), Qt::transparent});
    constexpr int haloSteps = 3;
    for (int i = haloSteps; i >= 1; --i) {
        painter.setOpacity(0.65 / (haloSteps + 1));
        painter.setPen(strokePen(sweep, width + 2.6 * width * i / haloSteps));
        painter.drawRoundedRect(glowEdge, glowRadius, glowRadius);
    }
    painter.setOpacity(1);
    painter.setPen(strokePen(sweep, width));
    painter.drawRoundedRect(glowEdge, glowRadius, glowRadius);
    painter.restore();
}

void paintTechOrb(QPainter& painter, const QPointF& centre, const TechOrbLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.burstElapsed) paintBurst(painter, centre, look.accent, *look.burstElapsed);

    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(look.accent, 0.05));
    painter.drawEllipse(circleRect(centre, 26));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(strokePen(withOpacity(look.accent, 0.12), 1));
    painter.drawEllipse(circleRect(centre, 26));

    painter.setOpacity(0.6);
    const QConicalGradient ring = clockwiseSweep(
        centre, look.rotation, {withOpacity(look.accent, 0), withOpacity(look.accent, 0.65), withOpacity(look.accent, 0)});
    painter.setPen(strokePen(ring, 1));
    painter.drawEllipse(circleRect(centre, 30));

    painter.setOpacity(0.06 + 0.16 * look.pulse);
    painter.setPen(strokePen(withOpacity(look.accent, 0.15), 1));
    painter.drawEllipse(circleRect(centre, 34 * (0.9 + 0.15 * look.pulse)));
    painter.setOpacity(1);

    paintCentre(painter, centre, look);
    painter.restore();
}

QStringList transcriptLines(const QString& transcript) {
    return textLines(transcript, transcriptFont(), kTranscriptWidth, kTranscriptMaxLines);
}

double hudCardHeight(const HudCardLook& look) {
    double height = std::max(kOrbSize, titleStackHeight(look));
    if (look.transcript) height += kStackSpacing + transcriptHeight(*look.transcript);
    return height + 2 * kVerticalPadding;
}

void paintCentredHudCard(QPainter& painter, const QRectF& area, double cardWidth, double scale,
                         const HudCardLook& look) {
    const QSizeF size(cardWidth, hudCardHeight(look));
    painter.translate(area.center());
    painter.scale(scale, scale);
    paintHudCard(painter, QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), look);
}

void paintHudCard(QPainter& painter, const QRectF& cardRect, const HudCardLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    ShadowCache::shared().paint(painter, cardRect, kCardCornerRadius, look.shadow);
    paintHudBackground(painter, cardRect, look.background);

    const double rowHeight = std::max(kOrbSize, titleStackHeight(look));
    const QRectF row(cardRect.left() + kHorizontalPadding, cardRect.top() + kVerticalPadding,
                     cardRect.width() - 2 * kHorizontalPadding, rowHeight);
    paintTechOrb(painter, QPointF(row.left() + kOrbSize / 2, row.center().y()), look.orb);

    const double textLeft = row.left() + kOrbSize + kRowSpacing;
    const double textWidth = std::max(0.0, row.right() - textLeft);
    double y = row.center().y() - titleStackHeight(look) / 2;
    const auto drawLine = [&](const QString& text, const QFont& font, double opacity) {
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(withOpacity(look.text, opacity));
        painter.drawText(QRectF(textLeft, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, textWidth));
        y += metrics.height() + kTitleSpacing;
    };
    drawLine(look.title, titleFont(), 0.92);
    if (look.subtitle) drawLine(*look.subtitle, subtitleFont(), 0.6);

    if (look.transcript) {
        const QFont font = transcriptFont();
        const double lineSpacing = QFontMetricsF(font).lineSpacing();
        painter.setFont(font);
        painter.setPen(withOpacity(look.text, 0.55));
        double lineTop = row.bottom() + kStackSpacing;
        for (const QString& line : transcriptLines(*look.transcript)) {
            painter.drawText(QRectF(row.left(), lineTop, kTranscriptWidth, lineSpacing),
                             Qt::AlignLeft | Qt::AlignVCenter, line);
            lineTop += lineSpacing;
        }
    }
    painter.restore();
}



void OrbMotion::start(double now, double periodSeconds) {
    pulsing_ = true;
    period_ = periodSeconds;
    startedAt_ = now;
}

void OrbMotion::stop() {
    pulsing_ = false;
    period_ = 0;
}

double OrbMotion::pulse(double now) const { return pulsing_ ? oscillation(now - startedAt_, 1.2) : 0; }

double OrbMotion::rotation(double now) const {
    if (period_ <= 0) return 0;
    return std::fmod((now - startedAt_) / period_, 1.0) * 360;
}

double hudSecondsNow() {
    constexpr double kSecondsFrom1970To2001 = 978307200;
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000 - kSecondsFrom1970To2001;
}

}  // namespace corvanta::hud
