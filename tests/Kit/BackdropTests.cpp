#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Kit/Backdrop.h"

namespace corvanta {
namespace {

// ---- Noise: an independent computation of the generator --------------------------------------

// 64 × 64 → 128-bit product from 32-bit halves, without the compiler's 128-bit type.
struct Wide {
    std::uint64_t high;
    std::uint64_t low;
};
Wide multiplyWide(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFFu) + (lowHigh & 0xFFFFFFFFu);
    return {highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32), (middle << 32) | (lowLow & 0xFFFFFFFFu)};
}

struct ReferenceNoise {
    std::uint64_t state;
    std::uint64_t draw() {
        const std::uint64_t bound = (std::uint64_t{1} << 53) + 1;
        const std::uint64_t rejectBelow = (std::uint64_t{1} << 53) - 2047;
        for (;;) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const Wide product = multiplyWide(state, bound);
            if (product.low >= rejectBelow) return product.high;
        }
    }
};

std::vector<NoiseDot> referenceDots(double width, double height, double intensity, std::uint64_t seed) {
    std::vector<NoiseDot> dots;
    const auto count = static_cast<long long>(std::trunc(width * height / 1600));
    ReferenceNoise noise{seed};
    const double top = 9007199254740992.0;  // 2^53
    for (long long i = 0; i < count; ++i) {
        const std::uint64_t ux = noise.draw(), uy = noise.draw(), uo = noise.draw();
        const double opacity = uo == (std::uint64_t{1} << 53) ? intensity : 0.01 + (intensity - 0.01) * (uo / top);
        dots.push_back({ux / top * width, uy / top * height, opacity});
    }
    return dots;
}

TEST(NoiseLayer, DotsEqualTheReferenceComputationBitForBit) {
    struct Case {
        double width, height, intensity;
        std::uint64_t seed;
    };
    const std::array<Case, 5> cases = {{
        {920, 600, 0.12, 66},
        {1200, 800, 0.12, 66},
        {3840, 2160, 0.5, 1},
        {41, 40, 0.01, 0},
        {333.5, 777.25, 0.9, 0xFFFFFFFFFFFFFFFFULL},
    }};
    for (const Case& c : cases) {
        const auto dots = noiseDots(c.width, c.height, c.intensity, c.seed);
        const auto expected = referenceDots(c.width, c.height, c.intensity, c.seed);
        ASSERT_EQ(dots.size(), expected.size()) << c.width << "x" << c.height;
        for (std::size_t i = 0; i < dots.size(); ++i) {
            // Bit for bit: compare the doubles exactly.
            ASSERT_EQ(dots[i].x, expected[i].x) << i;
            ASSERT_EQ(dots[i].y, expected[i].y) << i;
            ASSERT_EQ(dots[i].opacity, expected[i].opacity) << i;
            ASSERT_GE(dots[i].x, 0);
            ASSERT_LE(dots[i].x, c.width);
            ASSERT_GE(dots[i].opacity, 0.01);
            ASSERT_LE(dots[i].opacity, c.intensity);
        }
    }
}

TEST(NoiseLayer, CountIsOneDotPerSixteenHundredSquarePointsTruncated) {
    struct Case {
        double width, height;
        std::size_t dots;
    };
    const std::array<Case, 8> cases = {{
        {1200, 800, 600},
        {40, 40, 1},
        {39.99, 40, 0},  // just under 1600 square points: nothing drawn
        {1599, 1, 0},
        {3199, 1, 1},
        {0, 500, 0},
        {-40, 40, 0},
        {INFINITY, 40, 0},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(noiseDotCount(c.width, c.height), c.dots) << c.width << "x" << c.height;
        EXPECT_EQ(noiseDots(c.width, c.height, 0.12, 66).size(), c.dots) << c.width << "x" << c.height;
    }
}

TEST(NoiseLayer, SameSizeAndSeedRepeatTheirPatternAndASizeChangeRearrangesIt) {
    EXPECT_EQ(noiseDots(500, 400, 0.12, 66), noiseDots(500, 400, 0.12, 66));
    EXPECT_NE(noiseDots(500, 400, 0.12, 66), noiseDots(500, 400, 0.12, 67));
    // A wider layer uses the same draws but spreads them differently.
    const auto narrow = noiseDots(500, 400, 0.12, 66);
    const auto wide = noiseDots(520, 400, 0.12, 66);
    EXPECT_NE(narrow.front().x, wide.front().x);
    EXPECT_EQ(narrow.front().y, wide.front().y);
}

TEST(NoiseLayer, RejectionSkipsLowProductsAndTheTopValueIsReachable) {
    // The generator's rejection threshold is 2^53 − 2047; the reference spells it out.
    constexpr std::uint64_t range = (std::uint64_t{1} << 53) + 1;
    EXPECT_EQ((0 - range) % range, (std::uint64_t{1} << 53) - 2047);
    // Every draw lies within 0 … 2^53 and the high word of the product of a state near 2^64 is 2^53.
    EXPECT_EQ(multiplyWide(~std::uint64_t{0}, range).high, std::uint64_t{1} << 53);
    NoiseGenerator generator(12345);
    ReferenceNoise reference{12345};
    for (int i = 0; i < 10000; ++i) {
        const std::uint64_t u = generator.nextUnitInteger();
        ASSERT_EQ(u, reference.draw());
        ASSERT_LE(u, kUnitIntegerTop);
    }
}

// ---- Grid --------------------------------------------------------------------------------------

TEST(GridLineLayer, LinesRunFromZeroWhileNotBeyondTheSide) {
    struct Case {
        double length, spacing;
        std::vector<double> offsets;
    };
    const std::vector<Case> cases = {
        {280, 140, {0, 140, 280}},
        {279.9, 140, {0, 140}},
        {0, 140, {0}},
        {-1, 140, {}},
        {100, 0, {0}},
        {0.3, 0.1, {0, 0.1, 0.2}},  // repeated addition: 0.1 + 0.1 + 0.1 is just above 0.3
    };
    for (const Case& c : cases) EXPECT_EQ(gridLineOffsets(c.length, c.spacing), c.offsets) << c.length;
}

TEST(GridLineLayer, PathHoldsVerticalLinesThenHorizontalOnes) {
    const QPainterPath path = gridLinePath(QSizeF(280, 150), 140);
    // 3 vertical lines and 2 horizontal ones, each a move and a line.
    ASSERT_EQ(path.elementCount(), 10);
    EXPECT_EQ(QPointF(path.elementAt(4)), QPointF(280, 0));
    EXPECT_EQ(QPointF(path.elementAt(5)), QPointF(280, 150));
    EXPECT_EQ(QPointF(path.elementAt(8)), QPointF(0, 140));
    EXPECT_EQ(QPointF(path.elementAt(9)), QPointF(280, 140));
}

// ---- Edge borders ------------------------------------------------------------------------------

TEST(EdgeBorder, OneRectanglePerListedEdgeInOrder) {
    const QRectF rect(10, 20, 100, 40);
    struct Case {
        std::vector<Edge> edges;
        std::vector<QRectF> rects;
    };
    const std::vector<Case> cases = {
        {{Edge::bottom}, {QRectF(10, 59, 100, 1)}},
        {{Edge::trailing}, {QRectF(109, 20, 1, 40)}},
        {{Edge::top, Edge::leading}, {QRectF(10, 20, 100, 1), QRectF(10, 20, 1, 40)}},
        {{Edge::top, Edge::top}, {QRectF(10, 20, 100, 1), QRectF(10, 20, 100, 1)}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(edgeBorderRects(rect, 1, c.edges), c.rects);

    const std::array bottom = {Edge::bottom};
    EXPECT_EQ(edgeBorderPath(QRectF(0, 0, 100, 40), 1, bottom).boundingRect(), QRectF(0, 39, 100, 1));
    EXPECT_TRUE(edgeBorderPath(rect, 1, {}).isEmpty());
}

// ---- Background shapes and materials ---------------------------------------------------------

TEST(Starfield, ShapesDriftBetweenRestAndDriftedOffsetsAndBack) {
    const auto shapes = starfieldShapes();
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0].size, QSizeF(780, 540));
    EXPECT_EQ(starfieldOffset(shapes[0], 0), QPointF(-140, -180));
    EXPECT_EQ(starfieldOffset(shapes[0], 1), QPointF(-180, -220));
    EXPECT_EQ(starfieldOffset(shapes[1], 0.5), QPointF(240, 230));
    struct Case {
        double seconds, phase;
    };
    const std::array<Case, 6> cases = {{{0, 0}, {6, 0.5}, {12, 1}, {18, 0.5}, {24, 0}, {3, 0.125}}};
    for (const Case& c : cases) EXPECT_NEAR(starfieldDriftPhase(c.seconds), c.phase, 1e-12) << c.seconds;
}

// The background's frame clock waits for the drift's next visible step: the moment returned is
// the first at which the phase lies one step away, on either side, including across the turns.
TEST(Starfield, NextDriftChangeIsTheFirstMomentTheDriftHasMovedOneStep) {
    EXPECT_EQ(starfieldDriftReach(), 40);
    const double step = 1 / starfieldDriftReach();  // one point of the furthest-travelling glow
    // Start, slow start of a leg, fastest middle, just before and after a turn, the way back.
    for (const double elapsed : {0.0, 0.5, 6.0, 11.9, 12.0, 12.3, 18.0, 23.95, 30.0}) {
        const double from = starfieldDriftPhase(elapsed);
        const double next = starfieldNextDriftChange(elapsed, step);
        ASSERT_GT(next, elapsed) << elapsed;
        EXPECT_NEAR(std::abs(starfieldDriftPhase(next) - from), step, 1e-9) << elapsed;
        // Nothing earlier has moved that far.
        for (int i = 1; i < 200; ++i) {
            const double between = elapsed + (next - elapsed) * i / 200;
            EXPECT_LT(std::abs(starfieldDriftPhase(between) - from), step) << elapsed << " at " << between;
        }
    }
    // Mid-leg a step comes about every 0.15 s; around a turn it takes more than a second.
    EXPECT_NEAR(starfieldNextDriftChange(6, step) - 6, 0.15, 0.01);
    EXPECT_GT(starfieldNextDriftChange(11.9, step) - 11.9, 1.0);
}

TEST(GlassMaterial, TintFollowsTheLookNotTheSystem) {
    for (const GlassMaterial material :
         {GlassMaterial::sidebar, GlassMaterial::hudWindow, GlassMaterial::underWindowBackground}) {
        const QColor light = materialTint(material, true);
        const QColor dark = materialTint(material, false);
        EXPECT_GT(light.lightnessF(), 0.8);
        EXPECT_LT(dark.lightnessF(), 0.25);
        EXPECT_LT(light.alphaF(), 1.0);  // a translucent tint, never an opaque sheet
    }
}

}  // namespace
}  // namespace corvanta
