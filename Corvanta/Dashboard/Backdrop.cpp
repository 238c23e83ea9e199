#include "Dashboard/Backdrop.h"

#include <array>
#include <cmath>

namespace corvanta {

std::uint64_t NoiseGenerator::nextUnitInteger() {
    constexpr std::uint64_t range = kUnitIntegerTop + 1;
    // (2^64 − range) mod range: the low words below it would make some results more likely.
    constexpr std::uint64_t threshold = (0 - range) % range;
    for (;;) {
        const unsigned __int128 product = static_cast<unsigned __int128>(next()) * range;
        if (static_cast<std::uint64_t>(product) >= threshold) return static_cast<std::uint64_t>(product >> 64);
    }
}

std::size_t noiseDotCount(double width, double height) {
    const double count = width * height / 1600;
    if (!std::isfinite(count) || count < 1) return 0;
    return static_cast<std::size_t>(count);
}

std::vector<NoiseDot> noiseDots(double width, double height, double intensity, std::uint64_t seed) {
    const std::size_t count = noiseDotCount(width, height);
    std::vector<NoiseDot> dots;
    dots.reserve(count);
    NoiseGenerator generator(seed);
    constexpr double top = static_cast<double>(kUnitIntegerTop);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(generator.nextUnitInteger()) / top * width;
        const double y = static_cast<double>(generator.nextUnitInteger()) / top * height;
        const std::uint64_t level = generator.nextUnitInteger();
        const double opacity =
            level == kUnitIntegerTop ? intensity : 0.01 + (intensity - 0.01) * (static_cast<double>(level) / top);
        dots.push_back({x, y, opacity});
    }
    return dots;
}

std::vector<double> gridLineOffsets(double length, double spacing) {
    std::vector<double> offsets;
    if (!(length >= 0) || !std::isfinite(length)) return offsets;
    if (!(spacing > 0)) return {0.0};
    for (double offset = 0; offset <= length; offset += spacing) offsets.push_back(offset);
    return offsets;
}

QPainterPath gridLinePath(const QSizeF& size, double spacing) {
    QPainterPath path;
    for (const double x : gridLineOffsets(size.width(), spacing)) {
        path.moveTo(x, 0);
        path.lineTo(x, size.height());
    }
    for (const double y : gridLineOffsets(size.height(), spacing)) {
        path.moveTo(0, y);
        path.lineTo(size.width(), y);
    }
    return path;
}

std::vector<QRectF> edgeBorderRects(const QRectF& rect, double width, std::span<const Edge> edges) {
    std::vector<QRectF> rects;
    rects.reserve(edges.size());
    for (const Edge edge : edges) {
        switch (edge) {
            case Edge::top: rects.emplace_back(rect.left(), rect.top(), rect.width(), width); break;
            case Edge::leading: rects.emplace_back(rect.left(), rect.top(), width, rect.height()); break;
            case Edge::bottom: rects.emplace_back(rect.left(), rect.bottom() - width, rect.width(), width); break;
            case Edge::trailing: rects.emplace_back(rect.right() - width, rect.top(), width, rect.height()); break;
        }
    }
    return rects;
}

QPainterPath edgeBorderPath(const QRectF& rect, double width, std::span<const Edge> edges) {
    QPainterPath path;
    for (const QRectF& part : edgeBorderRects(rect, width, edges)) path.addRect(part);
    return path;
}

QColor materialTint(GlassMaterial material, bool lightAppearance) {
    switch (material) {
        case GlassMaterial::sidebar:
            return lightAppearance ? QColor::fromRgbF(0.92f, 0.92f, 0.93f, 0.85f) : QColor::fromRgbF(0.15f, 0.15f, 0.17f, 0.85f);
        case GlassMaterial::hudWindow:
            return lightAppearance ? QColor::fromRgbF(0.96f, 0.96f, 0.97f, 0.75f) : QColor::fromRgbF(0.12f, 0.12f, 0.14f, 0.78f);
        case GlassMaterial::underWindowBackground:
            return lightAppearance ? QColor::fromRgbF(0.94f, 0.94f, 0.95f, 0.9f) : QColor::fromRgbF(0.1f, 0.1f, 0.12f, 0.9f);
    }
    return Qt::transparent;
}

std::span<const StarfieldShape> starfieldShapes() {
    static const std::array<StarfieldShape, 3> shapes = {{
        {QSizeF(780, 540), 160, QPointF(-140, -180), QPointF(-180, -220)},
        {QSizeF(520, 520), 260, QPointF(220, 250), QPointF(260, 210)},
        {QSizeF(360, 360), 180, QPointF(-220, 220), QPointF(-260, 260)},
    }};
    return shapes;
}

QPointF starfieldOffset(const StarfieldShape& shape, double phase) {
    return shape.restOffset + (shape.driftOffset - shape.restOffset) * phase;
}

double starfieldDriftPhase(double elapsedSeconds) {
    if (!(elapsedSeconds > 0)) return 0;
    const double legs = elapsedSeconds / kStarfieldDriftSeconds;
    const double withinPair = std::fmod(legs, 2.0);
    const double t = withinPair <= 1 ? withinPair : 2 - withinPair;
    // Ease in and out: slow at both ends of the leg.
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

}  // namespace corvanta
