#pragma once

#include "AI/ChartSpec.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// An opaque RGB colour with components from 0 to 1.
struct ChartColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    friend bool operator==(const ChartColor&, const ChartColor&) = default;
};

// A rectangle in chart coordinates: origin at the bottom-left corner of the canvas, x to the
// right, y upwards, one unit per pixel.
struct ChartRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    friend bool operator==(const ChartRect&, const ChartRect&) = default;
};

// The three areas of a canvas: the title band, the plot, and (pie charts only) the legend column.
struct ChartLayout {
    ChartRect titleRect;
    ChartRect plotRect;
    std::optional<ChartRect> legendRect;

    friend bool operator==(const ChartLayout&, const ChartLayout&) = default;
};

// Margin 40 all round; a 28-unit title band with a 12-unit gap under it; a pie keeps a legend
// column of 0.28 of the width (at most 220) at the right.
ChartLayout chartLayout(bool hasTitle, bool isPie, double width, double height);

// A legend row: the trimmed label (16 characters and "..." when it has 17 or more), a space and
// the value text.
std::string chartLegendText(const ChartDataPoint& point);
// A value within 0.001 of a whole number as that number, otherwise with two decimals.
std::string chartValueText(double value);
// A bar label: trimmed, 12 characters and "..." when it has 13 or more.
std::string chartBarLabel(std::string_view label);

// Draws the charts of agentic runs (pie with legend, bars with labels, a line with markers) on a
// white canvas and encodes them as PNG. The AI service creates and keeps one. Text is set in the
// system sans-serif font, so drawing needs the application's QGuiApplication; each call draws on
// a canvas of its own, so calls from several threads do not interfere.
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
    static constexpr ChartColor kLineColor{0.2, 0.45, 0.9};

    const std::array<ChartColor, 7>& palette() const { return kPalette; }
    ChartColor backgroundColor() const { return {1, 1, 1}; }
    ChartColor textColor() const { return {0, 0, 0}; }

    // The chart as PNG bytes; nothing for a spec without data points, a canvas that cannot be
    // made (no GUI application, a size that is not positive) or a failed encoding.
    std::optional<std::string> renderChart(const ChartSpec& spec, int width, int height) const;
};

}  // namespace corvanta
