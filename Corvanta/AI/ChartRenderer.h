#pragma once

#include <array>

namespace corvanta {

// An opaque RGB colour with components from 0 to 1.
struct ChartColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    friend bool operator==(const ChartColor&, const ChartColor&) = default;
};

// Draws the charts of agentic runs. The AI service creates and keeps one; the drawing itself
// belongs to the agentic run.
class ChartRenderer {
public:
    static constexpr std::array<ChartColor, 7> kPalette{{
        {0.2, 0.6, 0.9},
        {0.95, 0.55, 0.2},
        {0.3, 0.8, 0.6},
        {0.75, 0.45, 0.9},
        {0.95, 0.3, 0.4},
        {0.4, 0.4, 0.9},
        {0.95, 0.8, 0.2},
    }};

    const std::array<ChartColor, 7>& palette() const { return kPalette; }
    ChartColor backgroundColor() const { return {1, 1, 1}; }
    ChartColor textColor() const { return {0, 0, 0}; }
};

}  // namespace corvanta
