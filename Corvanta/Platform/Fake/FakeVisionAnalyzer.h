#pragma once

#include "Platform/VisionAnalyzer.h"

#include <mutex>
#include <vector>

namespace corvanta {

// Reports the observations a test gave it, whatever the image, and counts the calls of each
// kind. Thread-safe.
class FakeVisionAnalyzer : public VisionAnalyzer {
public:
    std::vector<RectangleObservation> detectRectangles(const QImage& image,
                                                       const RectangleDetectionOptions& options) const override;
    std::vector<NormalizedBox> recognizeTextLines(const QImage& image,
                                                  const TextRecognitionOptions& options) const override;

    void setRectangles(std::vector<RectangleObservation> rectangles);
    void setTextLines(std::vector<NormalizedBox> lines);

    int rectangleRequests() const;
    int textRequests() const;

private:
    mutable std::mutex mutex_;
    std::vector<RectangleObservation> rectangles_;
    std::vector<NormalizedBox> textLines_;
    mutable int rectangleRequests_ = 0;
    mutable int textRequests_ = 0;
};

}  // namespace corvanta
