#include "AI/ImageRegionRefinement.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace corvanta {

namespace {

constexpr int kVarianceGrid = 8;
constexpr double kVarianceScale = 0.04;
constexpr int kFlatGrid = 6;
constexpr double kFlatVariance = 0.0015;
constexpr double kHintConfidence = 0.6;
constexpr double kSkipAreaShare = 0.05;
constexpr double kMinAspect = 0.2;
constexpr double kMaxAspect = 5.0;
constexpr double kMinHintOverlap = 0.25;
constexpr double kConfidentRegion = 0.45;
constexpr double kDoubtfulRegion = 0.55;
constexpr double kSmallerDetection = 0.9;

double area(const QRectF& rect) { return rect.width() * rect.height(); }

// The area two rectangles share; 0 when they do not overlap.
double intersectionArea(const QRectF& a, const QRectF& b) {
    const double width = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
    const double height = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    return width > 0 && height > 0 ? width * height : 0.0;
}

// True when the rectangles share a point, edges included.
bool touches(const QRectF& a, const QRectF& b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

// Left and top edges inside, right and bottom edges outside.
bool containsPoint(const QRectF& rect, QPointF point) {
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

// The luminance of the pixel under the point (coordinates truncated toward zero); nothing
// outside the bitmap.
std::optional<double> luminanceAt(const QImage& bitmap, double x, double y) {
    const double column = std::trunc(x);
    const double row = std::trunc(y);
    if (column < 0 || row < 0 || column >= bitmap.width() || row >= bitmap.height()) return std::nullopt;
    const QColor color = bitmap.pixelColor(static_cast<int>(column), static_cast<int>(row));
    return 0.2126 * color.redF() + 0.7152 * color.greenF() + 0.0722 * color.blueF();
}

double populationVariance(const std::vector<double>& values) {
    double mean = 0;
    for (double value : values) mean += value;
    mean /= static_cast<double>(values.size());
    double sum = 0;
    for (double value : values) sum += (value - mean) * (value - mean);
    return sum / static_cast<double>(values.size());
}

double clampUnit(double value) { return std::clamp(value, 0.0, 1.0); }

double coveredShare(const std::vector<QRectF>& lines, const std::vector<QRectF>& areas) {
    double total = 0;
    for (const QRectF& part : areas) total += area(part);
    if (total <= 0) return 0;
    double covered = 0;
    for (const QRectF& line : lines) {
        for (const QRectF& part : areas) covered += intersectionArea(line, part);
    }
    return clampUnit(covered / total);
}

double scoreRectangle(const ImageRegionAnalysis& analysis, const QRectF& rect, double confidence, double areaShare,
                      double margin) {
    const QSizeF size = analysis.size();
    const bool inside = rect.left() > margin && rect.top() > margin && rect.right() < size.width() - margin &&
                        rect.bottom() < size.height() - margin;
    const double position = inside ? 1.0 : 0.65;
    const double sizeFactor = areaShare > 0.85 ? 0.35 : areaShare > 0.75 ? 0.55 : 1.0;
    const double text = std::max(1 - 1.4 * textCoverage(analysis.textLines(), rect), 0.2);
    const double border = std::max(1 - 2.2 * borderTextCoverage(analysis.textLines(), rect), 0.2);
    const double flatness = std::max(1 - 1.2 * flatCellRatio(analysis.bitmap(), rect), 0.25);
    const double areaTerm = areaShare <= 0.7 ? areaShare : 0.7 + 0.2 * (areaShare - 0.7);
    const double contrast = 0.45 * luminanceVariance(analysis.bitmap(), rect) + 0.55;
    return confidence * contrast * areaTerm * position * sizeFactor * text * border * flatness;
}

// False when a strong hint rules the rectangle out: it must overlap the hint by a quarter of its
// own area, or have its centre inside the hint.
bool agreesWithHint(const QRectF& rect, const QRectF& hint) {
    if (!touches(rect, hint)) return false;
    const double shared = intersectionArea(rect, hint);
    const double overlap = area(rect) < 1 ? shared : shared / area(rect);
    return overlap >= kMinHintOverlap || containsPoint(hint, rect.center());
}

}  // namespace

RectangleDetectionOptions regionRectangleOptions() { return RectangleDetectionOptions{12, 0.45, 0.06, 0.2}; }

TextRecognitionOptions regionTextOptions() { return TextRecognitionOptions{0.02}; }

QRectF pixelRect(const NormalizedBox& box, QSizeF imageSize) {
    const double width = imageSize.width();
    const double height = imageSize.height();
    return QRectF(box.x * width, (1.0 - box.maxY()) * height, box.width * width, box.height * height);
}

double areaShare(const QRectF& rect, QSizeF imageSize) {
    return area(rect) / std::max(imageSize.width() * imageSize.height(), 1.0);
}

bool isRegionTooLarge(const QRectF& rect, QSizeF imageSize) {
    return areaShare(rect, imageSize) > 0.75 || rect.width() / std::max(imageSize.width(), 1.0) > 0.92 ||
           rect.height() / std::max(imageSize.height(), 1.0) > 0.92;
}

bool isRegionTooSmall(const QRectF& rect, QSizeF imageSize) {
    const double minimumSide = std::max(0.06 * std::min(imageSize.width(), imageSize.height()), 28.0);
    return std::min(rect.width(), rect.height()) < minimumSide || areaShare(rect, imageSize) < 0.01;
}

double textCoverage(const std::vector<QRectF>& lines, const QRectF& rect) {
    if (rect.width() <= 1 || rect.height() <= 1 || lines.empty() || area(rect) <= 0) return 0;
    return coveredShare(lines, {rect});
}

double borderTextCoverage(const std::vector<QRectF>& lines, const QRectF& rect) {
    if (rect.width() <= 1 || rect.height() <= 1 || lines.empty()) return 0;
    const double shorter = std::min(rect.width(), rect.height());
    if (shorter <= 1) return 0;
    const double thickness = std::min(0.25 * shorter, std::max(0.08 * shorter, 8.0));
    if (thickness <= 0) return 0;
    const std::vector<QRectF> candidates{
        QRectF(rect.left(), rect.top(), rect.width(), thickness),
        QRectF(rect.left(), rect.bottom() - thickness, rect.width(), thickness),
        QRectF(rect.left(), rect.top() + thickness, thickness, rect.height() - 2 * thickness),
        QRectF(rect.right() - thickness, rect.top() + thickness, thickness, rect.height() - 2 * thickness),
    };
    std::vector<QRectF> strips;
    for (const QRectF& strip : candidates) {
        if (strip.width() > 0 && strip.height() > 0) strips.push_back(strip);
    }
    return coveredShare(lines, strips);
}

double luminanceVariance(const QImage& bitmap, const QRectF& rect) {
    if (rect.width() <= 1 || rect.height() <= 1) return 0;
    std::vector<double> values;
    const double cellWidth = rect.width() / kVarianceGrid;
    const double cellHeight = rect.height() / kVarianceGrid;
    for (int column = 0; column < kVarianceGrid; ++column) {
        for (int row = 0; row < kVarianceGrid; ++row) {
            const auto value =
                luminanceAt(bitmap, rect.left() + cellWidth * (column + 0.5), rect.top() + cellHeight * (row + 0.5));
            if (value) values.push_back(*value);
        }
    }
    if (values.empty()) return 0;
    return clampUnit(populationVariance(values) / kVarianceScale);
}

double flatCellRatio(const QImage& bitmap, const QRectF& rect) {
    if (rect.width() <= 1 || rect.height() <= 1) return 0;
    static constexpr double kFractions[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    const double cellWidth = rect.width() / kFlatGrid;
    const double cellHeight = rect.height() / kFlatGrid;
    int counted = 0;
    int flat = 0;
    for (int column = 0; column < kFlatGrid; ++column) {
        for (int row = 0; row < kFlatGrid; ++row) {
            std::vector<double> values;
            for (const auto& fraction : kFractions) {
                const auto value = luminanceAt(bitmap, rect.left() + cellWidth * (column + fraction[0]),
                                               rect.top() + cellHeight * (row + fraction[1]));
                if (value) values.push_back(*value);
            }
            if (values.size() < 2) continue;
            ++counted;
            if (populationVariance(values) < kFlatVariance) ++flat;
        }
    }
    return counted > 0 ? clampUnit(static_cast<double>(flat) / counted) : 0.0;
}

std::vector<QRectF> detectTextLineRects(const VisionAnalyzer& vision, const QImage& image) {
    std::vector<QRectF> lines;
    for (const NormalizedBox& box : vision.recognizeTextLines(image, regionTextOptions())) {
        lines.push_back(pixelRect(box, QSizeF(image.size())));
    }
    return lines;
}

ImageRegionAnalysis::ImageRegionAnalysis(QImage bitmap, const VisionAnalyzer& vision)
    : bitmap_(std::move(bitmap)), vision_(vision) {}

const std::vector<QRectF>& ImageRegionAnalysis::textLines() const {
    if (!textLines_) textLines_ = detectTextLineRects(vision_, bitmap_);
    return *textLines_;
}

std::vector<RectangleObservation> ImageRegionAnalysis::rectangles() const {
    return vision_.detectRectangles(bitmap_, regionRectangleOptions());
}

std::optional<QRectF> detectImageRectangle(const ImageRegionAnalysis& analysis, const std::optional<QRectF>& hint,
                                           std::optional<double> confidence) {
    const auto observations = analysis.rectangles();
    if (observations.empty()) return std::nullopt;
    const QSizeF size = analysis.size();
    const double margin = 0.02 * std::min(size.width(), size.height());
    const bool strongHint =
        hint && confidence && *confidence >= kHintConfidence && !isRegionTooLarge(*hint, size);

    std::optional<QRectF> best;
    double bestScore = 0;
    for (const RectangleObservation& observation : observations) {
        const QRectF rect = pixelRect(observation.box, size);
        const double share = areaShare(rect, size);
        if (share < kSkipAreaShare) continue;
        const double aspect = rect.height() < 1 ? rect.width() : rect.width() / rect.height();
        if (aspect < kMinAspect || aspect > kMaxAspect) continue;
        if (strongHint && !agreesWithHint(rect, *hint)) continue;
        const double score = scoreRectangle(analysis, rect, observation.confidence, share, margin);
        if (score > bestScore) {
            bestScore = score;
            best = rect;
        }
    }
    return best;
}

std::optional<QRectF> refineImageRegion(const std::optional<LocatedImageRegion>& located,
                                        const ImageRegionAnalysis& analysis) {
    if (!located) return detectImageRectangle(analysis, std::nullopt, std::nullopt);
    const QSizeF size = analysis.size();
    const QRectF& rect = located->rect;
    const auto& confidence = located->confidence;
    const bool confident = !confidence || *confidence >= kConfidentRegion;
    if (confident && !isRegionTooLarge(rect, size) && !isRegionTooSmall(rect, size)) return rect;

    const auto detected = detectImageRectangle(analysis, rect, confidence);
    if (!detected) return rect;
    if (confidence && *confidence < kDoubtfulRegion) return detected;
    if (area(*detected) < kSmallerDetection * area(rect)) return detected;
    if (isRegionTooLarge(rect, size)) return detected;
    return rect;
}

QRectF trimTopTextBand(const QRectF& rect, const std::vector<QRectF>& textLines, const QImage& bitmap) {
    if (rect.width() <= 1 || rect.height() <= 1) return rect;
    const double outerBand = std::min(0.22 * rect.height(), 180.0);
    if (outerBand <= 0) return rect;
    const double band = std::min(outerBand, std::max(0.12 * rect.height(), 12.0));
    const QRectF strip(rect.left(), rect.top(), rect.width(), band);

    std::vector<QRectF> hits;
    for (const QRectF& line : textLines) {
        if (touches(line, strip)) hits.push_back(line);
    }
    if (hits.empty()) return rect;

    const double coverage = textCoverage(hits, strip);
    const double variance = luminanceVariance(bitmap, strip);
    const double flat = flatCellRatio(bitmap, strip);
    const bool trim = (coverage > 0.01 && (variance < 0.28 || flat > 0.55)) || coverage > 0.06;
    if (!trim) return rect;

    double textBottom = hits.front().bottom();
    for (const QRectF& line : hits) textBottom = std::max(textBottom, line.bottom());
    const double gap = std::clamp(0.1 * band, 2.0, 8.0);
    const double newTop = std::min(rect.top() + outerBand, textBottom + gap);
    if (newTop <= rect.top() || rect.bottom() - newTop < 0.6 * rect.height()) return rect;
    return QRectF(rect.left(), newTop, rect.width(), rect.bottom() - newTop);
}

bool allowsNearFullCrop(const ImageRegionAnalysis& analysis, const QRectF& rect) {
    const auto& lines = analysis.textLines();
    const double text = textCoverage(lines, rect);
    const double border = borderTextCoverage(lines, rect);
    const double share = areaShare(rect, analysis.size());
    if (share > 0.9) return border < 0.02 && text < 0.03 && flatCellRatio(analysis.bitmap(), rect) < 0.35;
    if (share > 0.8) return border < 0.04 && text < 0.08 && flatCellRatio(analysis.bitmap(), rect) < 0.45;
    return text < 0.12 && border < 0.06;
}

}  // namespace corvanta
