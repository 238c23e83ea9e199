#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <span>
#include <vector>

// The geometry of the dashboard's decorative layers, free of widgets: the noise dots, the grid
// lines, the edge borders, the drifting background shapes and the painted stand-ins for the blurred
// backdrop materials. The views in Dashboard/Views paint and cache what these functions compute.
namespace corvanta {

// A 64-bit linear congruential generator (Knuth's MMIX constants); every output is the new state.
class NoiseGenerator {
public:
    explicit NoiseGenerator(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return state_;
    }

    // An integer uniformly from 0 to 2^53 inclusive, by the multiply-high method with rejection.
    std::uint64_t nextUnitInteger();

private:
    std::uint64_t state_;
};

inline constexpr std::uint64_t kUnitIntegerTop = std::uint64_t{1} << 53;

// One square of the noise layer: top-left corner in points and white opacity.
struct NoiseDot {
    double x = 0;
    double y = 0;
    double opacity = 0;

    friend bool operator==(const NoiseDot&, const NoiseDot&) = default;
};

// One dot per 1600 square points (truncated) of a width × height layer; none for an empty or
// non-finite size. `intensity` is the highest opacity (at least 0.01). The same seed and size always
// give the same dots.
std::size_t noiseDotCount(double width, double height);
std::vector<NoiseDot> noiseDots(double width, double height, double intensity, std::uint64_t seed);

// The grid's line offsets along one side: 0, spacing, 2 × spacing… (by repeated addition) while not
// beyond `length`. A negative length gives none; a spacing that is not positive gives only 0.
std::vector<double> gridLineOffsets(double length, double spacing);
// Every vertical line, then every horizontal one, as one path of width × height.
QPainterPath gridLinePath(const QSizeF& size, double spacing);

// The edges a border can be drawn along; leading is left and trailing right (left-to-right UI).
enum class Edge { top, leading, bottom, trailing };
// One rectangle of `width` per listed edge, in order (an edge listed twice is added twice).
std::vector<QRectF> edgeBorderRects(const QRectF& rect, double width, std::span<const Edge> edges);
QPainterPath edgeBorderPath(const QRectF& rect, double width, std::span<const Edge> edges);

// The backdrop materials of the glass surfaces. X11 offers no blur behind a window, so each material
// is a painted tint chosen by the look's appearance (light or dark), never by the system scheme.
enum class GlassMaterial { sidebar, hudWindow, underWindowBackground };
QColor materialTint(GlassMaterial material, bool lightAppearance);

// The three soft shapes that drift over the background: a rounded rectangle and two circles,
// centred in the view and moved by an offset that eases between a resting and a drifted position.
struct StarfieldShape {
    QSizeF size;
    double cornerRadius = 0;  // half the side for the circles
    QPointF restOffset;
    QPointF driftOffset;
};
inline constexpr double kStarfieldBlurRadius = 120;
inline constexpr double kStarfieldDriftSeconds = 12;  // one leg of the back-and-forth drift
inline constexpr double kStarfieldGridSpacing = 140;
inline constexpr double kStarfieldGridOpacity = 0.08;
inline constexpr double kStarfieldNoiseIntensity = 0.12;
inline constexpr std::uint64_t kStarfieldNoiseSeed = 66;
// Back to front: the accent glow, the soft-accent circle, the blue circle.
std::span<const StarfieldShape> starfieldShapes();
// The offset of a shape at a drift phase between 0 (resting) and 1 (drifted).
QPointF starfieldOffset(const StarfieldShape& shape, double phase);
// The drift phase `elapsed` seconds after the animation started: eased in and out over one leg,
// then back over the next, forever.
double starfieldDriftPhase(double elapsedSeconds);
// How far, in points along either axis, the shape that travels furthest moves over a whole leg.
double starfieldDriftReach();
// The first moment after `elapsedSeconds` at which the drift phase lies `phaseStep` (above 0, below
// 0.5) away from its value at `elapsedSeconds`, on either side: until then a frame shows no move of
// that size. Across the turn at the end of a leg it is the moment the way back has gone that far.
double starfieldNextDriftChange(double elapsedSeconds, double phaseStep);

}  // namespace corvanta

namespace corvanta {

// A Gaussian blur of standard deviation `sigma` pixels over a premultiplied ARGB image of the same
// size (edges treated as transparent). Used once per cached shadow or background shape, never per
// frame.
QImage gaussianBlurred(const QImage& image, double sigma);

}  // namespace corvanta
