#include "AI/ChartRenderer.h"

#include "Foundation/Log.h"
#include "Foundation/Text.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace corvanta {

namespace {

constexpr double kMargin = 40;
constexpr double kTitleHeight = 28;
constexpr double kTitleGap = 12;
constexpr double kMinPlotHeight = 120;
constexpr double kLegendShare = 0.28;
constexpr double kMaxLegendWidth = 220;
constexpr double kLegendGap = 16;
constexpr double kLegendRowHeight = 20;
constexpr double kSwatchSize = 12;
constexpr double kPieRadiusShare = 0.45;
constexpr double kBarShare = 0.6;
constexpr double kMarkerSize = 6;

QColor toQColor(const ChartColor& color) { return QColor::fromRgbF(color.red, color.green, color.blue); }

QColor paletteColor(std::size_t index) { return toQColor(ChartRenderer::kPalette[index % ChartRenderer::kPalette.size()]); }

QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("sans-serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

std::string cutLabel(std::string_view label, std::size_t keep) {
    const std::string trimmed = text::trimmed(label);
    if (text::graphemeCount(trimmed) <= keep) return trimmed;
    return text::graphemePrefix(trimmed, keep) + "...";
}

double clampedValue(const ChartDataPoint& point) { return std::max(point.value, 0.0); }

// Draws on a canvas of a given height, turning chart coordinates (y up) into the image's (y down).
class ChartCanvas {
public:
    ChartCanvas(QPainter& painter, double height, QColor textColor)
        : painter_(painter), height_(height), textColor_(textColor) {}

    QPointF point(double x, double y) const { return {x, height_ - y}; }
    QRectF rect(const ChartRect& r) const { return {r.x, height_ - r.maxY(), r.width, r.height}; }

    // The text from the rectangle's top-left corner, wrapped to its width; what falls outside
    // the rectangle is not drawn.
    void drawText(const std::string& text, const ChartRect& area, const QFont& font) {
        const QRectF target = rect(area);
        painter_.save();
        painter_.setClipRect(target);
        painter_.setFont(font);
        painter_.setPen(textColor_);
        painter_.drawText(target, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(text));
        painter_.restore();
    }

    void fill(const ChartRect& area, const QColor& color) { painter_.fillRect(rect(area), color); }

    void drawBaseline(const ChartRect& plot) {
        painter_.setPen(QPen(textColor_, 1));
        painter_.drawLine(point(plot.x, plot.y), point(plot.maxX(), plot.y));
    }

    QPainter& painter() { return painter_; }

private:
    QPainter& painter_;
    double height_;
    QColor textColor_;
};

void drawTitle(ChartCanvas& canvas, const std::string& title, const ChartRect& area) {
    canvas.drawText(title, area, systemFont(18, QFont::DemiBold));
}

void drawPieChart(ChartCanvas& canvas, const std::vector<ChartDataPoint>& data, const ChartRect& plot,
                  const std::optional<ChartRect>& legend) {
    double total = 0;
    for (const ChartDataPoint& point : data) total += clampedValue(point);
    if (data.empty() || !(total > 0)) return;

    const QPointF centre = canvas.point(plot.x + plot.width / 2, plot.y + plot.height / 2);
    const double radius = kPieRadiusShare * std::min(plot.width, plot.height);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainter& painter = canvas.painter();
    painter.setPen(Qt::NoPen);
    double start = 90;
    for (std::size_t index = 0; index < data.size(); ++index) {
        const double sweep = 360 * clampedValue(data[index]) / total;
        QPainterPath slice;
        slice.moveTo(centre);
        slice.arcTo(circle, start, -sweep);  // negative: clockwise
        slice.closeSubpath();
        painter.fillPath(slice, paletteColor(index));
        start -= sweep;
    }

    if (!legend) return;
    const QFont font = systemFont(12, QFont::Normal);
    for (std::size_t index = 0; index < data.size(); ++index) {
        const double rowY = legend->maxY() - kLegendRowHeight * static_cast<double>(index + 1);
        const ChartRect swatch{legend->x, rowY + 4, kSwatchSize, kSwatchSize};
        canvas.fill(swatch, paletteColor(index));
        canvas.drawText(chartLegendText(data[index]), {swatch.maxX() + 8, rowY + 2, legend->width - 24, 20}, font);
    }
}

void drawBarChart(ChartCanvas& canvas, const std::vector<ChartDataPoint>& data, const ChartRect& plot) {
    double maxValue = 0;
    for (const ChartDataPoint& point : data) maxValue = std::max(maxValue, clampedValue(point));
    if (data.empty() || !(maxValue > 0)) return;

    const double slot = plot.width / static_cast<double>(data.size());
    const double barWidth = kBarShare * slot;
    const double inset = (slot - barWidth) * 0.5;
    canvas.drawBaseline(plot);
    const QFont font = systemFont(11, QFont::Normal);
    for (std::size_t index = 0; index < data.size(); ++index) {
        const double left = plot.x + slot * static_cast<double>(index);
        const double height = plot.height * clampedValue(data[index]) / maxValue;
        canvas.fill({left + inset, plot.y, barWidth, height}, paletteColor(index));
        canvas.drawText(chartBarLabel(data[index].label), {left, plot.y - 18, slot, 14}, font);
    }
}

void drawLineChart(ChartCanvas& canvas, const std::vector<ChartDataPoint>& data, const ChartRect& plot) {
    double maxValue = 0;
    for (const ChartDataPoint& point : data) maxValue = std::max(maxValue, clampedValue(point));
    if (data.empty() || !(maxValue > 0)) return;
    if (data.size() < 2) {
        drawBarChart(canvas, data, plot);
        return;
    }

    const double step = plot.width / static_cast<double>(data.size() - 1);
    QPolygonF line;
    for (std::size_t index = 0; index < data.size(); ++index) {
        line << canvas.point(plot.x + step * static_cast<double>(index),
                             plot.y + plot.height * clampedValue(data[index]) / maxValue);
    }
    canvas.drawBaseline(plot);
    QPainter& painter = canvas.painter();
    painter.setPen(QPen(toQColor(ChartRenderer::kLineColor), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    for (const QPointF& marker : line) {
        painter.drawEllipse(QRectF(marker.x() - kMarkerSize / 2, marker.y() - kMarkerSize / 2, kMarkerSize, kMarkerSize));
    }
}

std::optional<std::string> pngData(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

ChartLayout chartLayout(bool hasTitle, bool isPie, double width, double height) {
    const double titleHeight = hasTitle ? kTitleHeight : 0;
    ChartLayout layout;
    layout.titleRect = {kMargin, height - kMargin - titleHeight, width - 2 * kMargin, titleHeight};
    const double plotTop = height - kMargin - titleHeight - (hasTitle ? kTitleGap : 0);
    const double plotHeight = std::max(plotTop - kMargin, kMinPlotHeight);
    if (isPie) {
        const double legendWidth = std::min(kLegendShare * width, kMaxLegendWidth);
        layout.plotRect = {kMargin, kMargin, width - 2 * kMargin - legendWidth, plotHeight};
        layout.legendRect = ChartRect{layout.plotRect.maxX() + kLegendGap, kMargin, legendWidth - kLegendGap, plotHeight};
    } else {
        layout.plotRect = {kMargin, kMargin, width - 2 * kMargin, plotHeight};
    }
    return layout;
}

std::string chartValueText(double value) {
    const double whole = std::round(value);
    if (std::fabs(value - whole) < 0.001) {
        if (whole == 0) return "0";
        if (std::fabs(whole) < 0x1p62) return std::to_string(static_cast<long long>(whole));
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.0f", whole);
        return buffer;
    }
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

std::string chartLegendText(const ChartDataPoint& point) {
    return cutLabel(point.label, 16) + " " + chartValueText(point.value);
}

std::string chartBarLabel(std::string_view label) { return cutLabel(label, 12); }

std::optional<std::string> ChartRenderer::renderChart(const ChartSpec& spec, int width, int height) const {
    if (spec.data.empty()) return std::nullopt;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        log("ChartRenderer", "No GUI application to draw text with; chart not drawn");
        return std::nullopt;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(toQColor(backgroundColor()));
    {
        QPainter painter;
        if (!painter.begin(&image)) return std::nullopt;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        ChartCanvas canvas(painter, height, toQColor(textColor()));

        const std::string title = text::trimmed(spec.title.value_or(""));
        const bool hasTitle = !title.empty();
        const ChartLayout layout = chartLayout(hasTitle, spec.chartType == ChartType::pie, width, height);
        if (hasTitle) drawTitle(canvas, title, layout.titleRect);
        switch (spec.chartType) {
            case ChartType::pie: drawPieChart(canvas, spec.data, layout.plotRect, layout.legendRect); break;
            case ChartType::bar: drawBarChart(canvas, spec.data, layout.plotRect); break;
            case ChartType::line: drawLineChart(canvas, spec.data, layout.plotRect); break;
        }
        painter.end();
    }
    return pngData(image);
}

}  // namespace corvanta
