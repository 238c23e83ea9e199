#pragma once

#include "Platform/VisionAnalyzer.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

// On-device tests and improvements of the picture region that an image edit crops out of a
// screenshot: rectangle and text-line observations of a VisionAnalyzer, and cheap pixel
// statistics of the bitmap. Rectangles are in pixels of the decoded image, origin at the top-left
// corner, y growing downwards. Nothing here fails: a detector without observations gives the
// neutral answer of each function.
namespace corvanta {

// Where the vision model located the picture: the rectangle (clamped to the image) and the
// confidence as the model wrote it.
struct LocatedImageRegion {
    QRectF rect;
    std::optional<double> confidence;
};

// The settings of the two detectors.
RectangleDetectionOptions regionRectangleOptions();
TextRecognitionOptions regionTextOptions();

// A normalised box (origin bottom-left) in pixels of an image of `imageSize`.
QRectF pixelRect(const NormalizedBox& box, QSizeF imageSize);

// (width × height) / max(W × H, 1).
double areaShare(const QRectF& rect, QSizeF imageSize);

// Area share above 0.75, or a side above 0.92 of the image's.
bool isRegionTooLarge(const QRectF& rect, QSizeF imageSize);
// Shorter side below max(0.06 × the image's shorter side, 28), or area share below 0.01.
bool isRegionTooSmall(const QRectF& rect, QSizeF imageSize);

// The share of the rectangle covered by the lines (overlaps count twice), 0 … 1.
double textCoverage(const std::vector<QRectF>& lines, const QRectF& rect);
// The share of the rectangle's border strips covered by the lines, 0 … 1.
double borderTextCoverage(const std::vector<QRectF>& lines, const QRectF& rect);

// The variance of the luminance at an 8 × 8 grid of points in the rectangle, scaled to 0 … 1
// (0.04 and above is 1). The rectangle is sampled in the bitmap's own orientation, row 0 on top.
double luminanceVariance(const QImage& bitmap, const QRectF& rect);
// The share of the rectangle's 6 × 6 cells whose four sample points have nearly the same
// luminance, 0 … 1.
double flatCellRatio(const QImage& bitmap, const QRectF& rect);

// The recogniser's text lines in pixels, in its order.
std::vector<QRectF> detectTextLineRects(const VisionAnalyzer& vision, const QImage& image);

// A decoded screenshot with its analyser. The text lines are recognised on first use and kept,
// so every test of one screenshot reads the same lines. Not thread-safe.
class ImageRegionAnalysis {
public:
    ImageRegionAnalysis(QImage bitmap, const VisionAnalyzer& vision);

    const QImage& bitmap() const { return bitmap_; }
    QSizeF size() const { return QSizeF(bitmap_.size()); }
    const std::vector<QRectF>& textLines() const;
    std::vector<RectangleObservation> rectangles() const;

private:
    QImage bitmap_;
    const VisionAnalyzer& vision_;
    mutable std::optional<std::vector<QRectF>> textLines_;
};

// The best-scoring detected rectangle (area, aspect, position, size, text, border text,
// flatness and contrast), near the hint when the hint is strong (confidence 0.6 or more, not too
// large); nothing when no rectangle scores above 0.
std::optional<QRectF> detectImageRectangle(const ImageRegionAnalysis& analysis, const std::optional<QRectF>& hint,
                                           std::optional<double> confidence);

// The rectangle to crop, given the vision model's region (or none): the model's region when it
// is confident and of a plausible size, else a detected rectangle that improves on it.
std::optional<QRectF> refineImageRegion(const std::optional<LocatedImageRegion>& located,
                                        const ImageRegionAnalysis& analysis);

// The rectangle without a caption or title band of text at its top; unchanged when there is
// none or cutting it would leave less than 60 % of the height.
QRectF trimTopTextBand(const QRectF& rect, const std::vector<QRectF>& textLines, const QImage& bitmap);

// Whether a rectangle covering (nearly) the whole screenshot may still be cropped, because the
// screenshot is essentially a picture: little text inside and along the border, few flat cells.
bool allowsNearFullCrop(const ImageRegionAnalysis& analysis, const QRectF& rect);

}  // namespace corvanta
