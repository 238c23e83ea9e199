#pragma once

#include <QImage>

#include <vector>

namespace corvanta {

// A box in normalised image coordinates: every value runs from 0 to 1 of the image's width or
// height, with the origin at the bottom-left corner and y growing upwards.
struct NormalizedBox {
    double x = 0;  // left edge
    double y = 0;  // bottom edge
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    friend bool operator==(const NormalizedBox&, const NormalizedBox&) = default;
};

// A rectangle the detector found: the bounding box of the detected quadrilateral and how sure
// the detector is (0 to 1).
struct RectangleObservation {
    NormalizedBox box;
    double confidence = 0;
    friend bool operator==(const RectangleObservation&, const RectangleObservation&) = default;
};

// What the rectangle detector looks for.
struct RectangleDetectionOptions {
    int maximumObservations = 12;
    double minimumConfidence = 0.45;
    // The shorter side of a rectangle, as a share of the image's shorter side.
    double minimumSize = 0.06;
    // The shorter side of a rectangle divided by its longer side.
    double minimumAspectRatio = 0.2;
};

// What the text-line recogniser looks for. Recognition runs at its fast level without language
// correction: only the positions of the lines matter.
struct TextRecognitionOptions {
    // The height of a line, as a share of the image's height.
    double minimumTextHeight = 0.02;
};

// On-device image analysis: rectangles and lines of text in a still image. Every call is
// synchronous, never fails (a detector that cannot run reports no observations) and may be made
// from any thread.
class VisionAnalyzer {
public:
    virtual ~VisionAnalyzer() = default;

    // The rectangles in the image, most confident first, at most `maximumObservations`.
    virtual std::vector<RectangleObservation> detectRectangles(const QImage& image,
                                                               const RectangleDetectionOptions& options) const = 0;
    // One box per recognised line of text, in reading order.
    virtual std::vector<NormalizedBox> recognizeTextLines(const QImage& image,
                                                          const TextRecognitionOptions& options) const = 0;
};

}  // namespace corvanta
