#pragma once

#include "Platform/VisionAnalyzer.h"

#include <memory>
#include <mutex>

namespace tesseract {
class TessBaseAPI;
}

namespace corvanta {

// Rectangles through OpenCV's image processing (edges, contours, polygon approximation) and
// text lines through Tesseract's English model (LSTM engine, no dictionary correction).
//
// The Tesseract engine is loaded on the first text request and kept; requests share it one at a
// time. When the English model cannot be loaded, text requests report nothing (logged once).
//
// Built into a library of its own with Tesseract and OpenCV, which the application loads on the
// first image request (EngineModules.h).
class LinuxVisionAnalyzer : public VisionAnalyzer {
public:
    LinuxVisionAnalyzer();
    ~LinuxVisionAnalyzer() override;
    LinuxVisionAnalyzer(const LinuxVisionAnalyzer&) = delete;
    LinuxVisionAnalyzer& operator=(const LinuxVisionAnalyzer&) = delete;

    std::vector<RectangleObservation> detectRectangles(const QImage& image,
                                                       const RectangleDetectionOptions& options) const override;
    std::vector<NormalizedBox> recognizeTextLines(const QImage& image,
                                                  const TextRecognitionOptions& options) const override;

private:
    // The loaded engine, or null when it cannot be loaded. Call with textMutex_ held.
    tesseract::TessBaseAPI* engine() const;

    mutable std::mutex textMutex_;
    mutable std::unique_ptr<tesseract::TessBaseAPI> engine_;
    mutable bool engineTried_ = false;
};

}  // namespace corvanta

// The entry point of the vision library (EngineModules.h loads it): a new analyser.
extern "C" corvanta::VisionAnalyzer* corvanta_make_vision_analyzer();
