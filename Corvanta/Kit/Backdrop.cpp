#include "Kit/Backdrop.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Foundation/Easing.h"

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
    return oscillation(elapsedSeconds, kStarfieldDriftSeconds);
}

double starfieldDriftReach() {
    double reach = 0;
    for (const StarfieldShape& shape : starfieldShapes()) {
        const QPointF travel = shape.driftOffset - shape.restOffset;
        reach = std::max({reach, std::abs(travel.x()), std::abs(travel.y())});
    }
    return reach;
}

double starfieldNextDriftChange(double elapsedSeconds, double phaseStep) {
    return nextOscillationChange(elapsedSeconds, kStarfieldDriftSeconds, phaseStep);
}

}  // namespace corvanta

namespace corvanta {

namespace {

std::vector<float> gaussianKernel(double sigma) {
    const int reach = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<float> kernel(static_cast<std::size_t>(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) {
        const double weight = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[static_cast<std::size_t>(i + reach)] = static_cast<float>(weight);
        sum += weight;
    }
    for (float& weight : kernel) weight = static_cast<float>(weight / sum);
    return kernel;
}

// One pass along rows (horizontal) or columns, four channels of floats.
void blurPass(const std::vector<float>& source, std::vector<float>& target, int width, int height,
              const std::vector<float>& kernel, bool horizontal) {
    const int reach = static_cast<int>(kernel.size() / 2);
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    for (int line = 0; line < lines; ++line) {
        for (int at = 0; at < length; ++at) {
            float sum[4] = {0, 0, 0, 0};
            const int from = std::max(0, at - reach), to = std::min(length - 1, at + reach);
            for (int k = from; k <= to; ++k) {
                const float weight = kernel[static_cast<std::size_t>(k - at + reach)];
                const int x = horizontal ? k : line, y = horizontal ? line : k;
                const float* pixel = &source[(static_cast<std::size_t>(y) * width + x) * 4];
                for (int c = 0; c < 4; ++c) sum[c] += pixel[c] * weight;
            }
            const int x = horizontal ? at : line, y = horizontal ? line : at;
            float* out = &target[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int c = 0; c < 4; ++c) out[c] = sum[c];
        }
    }
}

}  // namespace

QImage gaussianBlurred(const QImage& image, double sigma) {
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!(sigma > 0) || source.isNull()) return source;
    const int width = source.width(), height = source.height();
    std::vector<float> channels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            float* pixel = &channels[(static_cast<std::size_t>(y) * width + x) * 4];
            pixel[0] = static_cast<float>(qAlpha(line[x]));
            pixel[1] = static_cast<float>(qRed(line[x]));
            pixel[2] = static_cast<float>(qGreen(line[x]));
            pixel[3] = static_cast<float>(qBlue(line[x]));
        }
    }
    std::vector<float> between(channels.size());
    const std::vector<float> kernel = gaussianKernel(sigma);
    blurPass(channels, between, width, height, kernel, true);
    blurPass(between, channels, width, height, kernel, false);
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    const auto byte = [](float value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); };
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float* pixel = &channels[(static_cast<std::size_t>(y) * width + x) * 4];
            const int alpha = byte(pixel[0]);
            line[x] = qRgba(std::min(byte(pixel[1]), alpha), std::min(byte(pixel[2]), alpha),
                            std::min(byte(pixel[3]), alpha), alpha);
        }
    }
    return result;
}

}  // namespace corvanta
