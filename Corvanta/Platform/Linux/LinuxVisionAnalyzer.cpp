#include "Platform/Linux/LinuxVisionAnalyzer.h"

#include "Foundation/Log.h"

#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace corvanta {

namespace {

constexpr const char* kLogTag = "Vision";

// Canny thresholds on the blurred grey image; the edges are then thickened by one pixel so that
// anti-aliased or one-pixel gaps do not break a rectangle's outline.
constexpr double kCannyLow = 40;
constexpr double kCannyHigh = 120;
// Corners must lie within 30 degrees of a right angle.
constexpr double kMaxCornerCosine = 0.5;
// Polygon approximation tolerance, as a share of the contour's perimeter.
constexpr double kApproximationShare = 0.02;
// Two rectangles that overlap this much (intersection over union) are one rectangle (the inner
// and the outer contour of a drawn frame).
constexpr double kDuplicateOverlap = 0.8;
// Tesseract's confidence (0 to 100) below which a "line" is taken for texture, not text.
constexpr float kMinimumLineConfidence = 40;
constexpr int kAssumedResolutionDpi = 96;

// The image as 8-bit grey levels; `storage` keeps the pixels the matrix points into alive.
cv::Mat greyMatrix(const QImage& image, QImage& storage) {
    storage = image.convertToFormat(QImage::Format_Grayscale8);
    return cv::Mat(storage.height(), storage.width(), CV_8UC1, const_cast<uchar*>(storage.constBits()),
                   static_cast<std::size_t>(storage.bytesPerLine()));
}

cv::Mat edgeMap(const cv::Mat& grey) {
    cv::Mat blurred;
    cv::GaussianBlur(grey, blurred, cv::Size(5, 5), 0);
    cv::Mat edges;
    cv::Canny(blurred, edges, kCannyLow, kCannyHigh);
    cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    return edges;
}

// |cos| of the angle at `corner` between the sides towards `a` and `b`; 0 for a right angle.
double cornerCosine(cv::Point a, cv::Point corner, cv::Point b) {
    const double ax = a.x - corner.x, ay = a.y - corner.y;
    const double bx = b.x - corner.x, by = b.y - corner.y;
    const double lengths = std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by));
    return lengths > 0 ? std::abs(ax * bx + ay * by) / lengths : 1.0;
}

// The share of points along the quadrilateral's sides that lie on edge pixels.
double edgeSupport(const std::vector<cv::Point>& quad, const cv::Mat& edges) {
    int hits = 0;
    int total = 0;
    for (std::size_t side = 0; side < quad.size(); ++side) {
        const cv::Point from = quad[side];
        const cv::Point to = quad[(side + 1) % quad.size()];
        const int steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
        for (int step = 0; step < steps; ++step) {
            const double t = static_cast<double>(step) / steps;
            const int x = static_cast<int>(std::lround(from.x + (to.x - from.x) * t));
            const int y = static_cast<int>(std::lround(from.y + (to.y - from.y) * t));
            if (x < 0 || y < 0 || x >= edges.cols || y >= edges.rows) continue;
            ++total;
            if (edges.at<uchar>(y, x) != 0) ++hits;
        }
    }
    return total > 0 ? static_cast<double>(hits) / total : 0.0;
}

struct Candidate {
    cv::Rect box;
    double confidence = 0;
};

// A contour that approximates a convex, nearly right-angled quadrilateral within the size and
// aspect limits; its confidence is its edge support weighed by how square its corners are.
std::optional<Candidate> rectangleCandidate(const std::vector<cv::Point>& contour, const cv::Mat& edges,
                                            const RectangleDetectionOptions& options, double minimumSide) {
    std::vector<cv::Point> quad;
    cv::approxPolyDP(contour, quad, kApproximationShare * cv::arcLength(contour, true), true);
    if (quad.size() != 4 || !cv::isContourConvex(quad)) return std::nullopt;
    const cv::Rect box = cv::boundingRect(quad);
    const int shorter = std::min(box.width, box.height);
    const int longer = std::max(box.width, box.height);
    if (longer <= 0 || shorter < minimumSide) return std::nullopt;
    if (static_cast<double>(shorter) / longer < options.minimumAspectRatio) return std::nullopt;
    double maxCosine = 0;
    for (std::size_t corner = 0; corner < 4; ++corner) {
        maxCosine = std::max(maxCosine, cornerCosine(quad[(corner + 3) % 4], quad[corner], quad[(corner + 1) % 4]));
    }
    if (maxCosine > kMaxCornerCosine) return std::nullopt;
    const double confidence = edgeSupport(quad, edges) * (1.0 - maxCosine);
    if (confidence < options.minimumConfidence) return std::nullopt;
    return Candidate{box, confidence};
}

double intersectionOverUnion(const cv::Rect& a, const cv::Rect& b) {
    const double intersection = (a & b).area();
    const double united = static_cast<double>(a.area()) + b.area() - intersection;
    return united > 0 ? intersection / united : 0.0;
}

NormalizedBox normalised(double left, double top, double width, double height, double imageWidth,
                         double imageHeight) {
    return NormalizedBox{left / imageWidth, 1.0 - (top + height) / imageHeight, width / imageWidth,
                         height / imageHeight};
}

}  // namespace

LinuxVisionAnalyzer::LinuxVisionAnalyzer() = default;

LinuxVisionAnalyzer::~LinuxVisionAnalyzer() {
    if (engine_) engine_->End();
}

std::vector<RectangleObservation> LinuxVisionAnalyzer::detectRectangles(
    const QImage& image, const RectangleDetectionOptions& options) const {
    if (image.isNull() || options.maximumObservations <= 0) return {};
    QImage storage;
    const cv::Mat edges = edgeMap(greyMatrix(image, storage));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    const double minimumSide = options.minimumSize * std::min(image.width(), image.height());
    std::vector<Candidate> candidates;
    for (const auto& contour : contours) {
        if (auto candidate = rectangleCandidate(contour, edges, options, minimumSide)) candidates.push_back(*candidate);
    }
    // Most confident first; among equals the larger (the outer contour of a frame).
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.confidence != b.confidence) return a.confidence > b.confidence;
        return a.box.area() > b.box.area();
    });

    std::vector<RectangleObservation> observations;
    std::vector<cv::Rect> kept;
    for (const Candidate& candidate : candidates) {
        const bool duplicate = std::any_of(kept.begin(), kept.end(), [&](const cv::Rect& other) {
            return intersectionOverUnion(candidate.box, other) > kDuplicateOverlap;
        });
        if (duplicate) continue;
        kept.push_back(candidate.box);
        observations.push_back({normalised(candidate.box.x, candidate.box.y, candidate.box.width, candidate.box.height,
                                           image.width(), image.height()),
                                candidate.confidence});
        if (static_cast<int>(observations.size()) >= options.maximumObservations) break;
    }
    return observations;
}

tesseract::TessBaseAPI* LinuxVisionAnalyzer::engine() const {
    if (engineTried_) return engine_.get();
    engineTried_ = true;
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Without the word lists there is no dictionary correction; Tesseract's chatter goes nowhere.
    const std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "debug_file"};
    const std::vector<std::string> values{"0", "0", "/dev/null"};
    if (engine->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        log(kLogTag, "Text recognition unavailable: the English Tesseract model could not be loaded");
        return nullptr;
    }
    engine->SetPageSegMode(tesseract::PSM_AUTO);
    engine_ = std::move(engine);
    return engine_.get();
}

std::vector<NormalizedBox> LinuxVisionAnalyzer::recognizeTextLines(const QImage& image,
                                                                   const TextRecognitionOptions& options) const {
    if (image.isNull()) return {};
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const double width = grey.width();
    const double height = grey.height();

    std::lock_guard lock(textMutex_);
    tesseract::TessBaseAPI* api = engine();
    if (api == nullptr) return {};
    api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, static_cast<int>(grey.bytesPerLine()));
    api->SetSourceResolution(kAssumedResolutionDpi);
    // Tesseract's parallel loops take only the cores the system load leaves free; on a busy
    // machine a fixed team of spinning threads slows recognition down by orders of magnitude.
    omp_set_dynamic(1);
    std::vector<NormalizedBox> lines;
    if (api->Recognize(nullptr) == 0) {
        std::unique_ptr<tesseract::ResultIterator> line(api->GetIterator());
        const auto level = tesseract::RIL_TEXTLINE;
        for (bool more = line != nullptr && !line->Empty(level); more; more = line->Next(level)) {
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!line->BoundingBox(level, &left, &top, &right, &bottom)) continue;
            if (bottom - top < options.minimumTextHeight * height) continue;
            if (line->Confidence(level) < kMinimumLineConfidence) continue;
            const std::unique_ptr<char[]> text(line->GetUTF8Text(level));
            const std::string value = text ? text.get() : "";
            if (value.find_first_not_of(" \t\r\n") == std::string::npos) continue;
            lines.push_back(normalised(left, top, right - left, bottom - top, width, height));
        }
    }
    api->Clear();
    return lines;
}

}  // namespace corvanta

// The entry point of the vision library, which the application loads on the first image request.
extern "C" corvanta::VisionAnalyzer* corvanta_make_vision_analyzer() { return new corvanta::LinuxVisionAnalyzer(); }
