#include "Platform/Fake/FakeVisionAnalyzer.h"

namespace corvanta {

std::vector<RectangleObservation> FakeVisionAnalyzer::detectRectangles(const QImage&,
                                                                       const RectangleDetectionOptions&) const {
    std::lock_guard lock(mutex_);
    ++rectangleRequests_;
    return rectangles_;
}

std::vector<NormalizedBox> FakeVisionAnalyzer::recognizeTextLines(const QImage&, const TextRecognitionOptions&) const {
    std::lock_guard lock(mutex_);
    ++textRequests_;
    return textLines_;
}

void FakeVisionAnalyzer::setRectangles(std::vector<RectangleObservation> rectangles) {
    std::lock_guard lock(mutex_);
    rectangles_ = std::move(rectangles);
}

void FakeVisionAnalyzer::setTextLines(std::vector<NormalizedBox> lines) {
    std::lock_guard lock(mutex_);
    textLines_ = std::move(lines);
}

int FakeVisionAnalyzer::rectangleRequests() const {
    std::lock_guard lock(mutex_);
    return rectangleRequests_;
}

int FakeVisionAnalyzer::textRequests() const {
    std::lock_guard lock(mutex_);
    return textRequests_;
}

}  // namespace corvanta
