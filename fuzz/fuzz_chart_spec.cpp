// Chart specs (a JSON object) and chart data written as text (tables, CSV-like and key-value
// lines): a spec or nothing, at most 60 points, every number finite.
#include <cmath>

#include "AI/ChartSpec.h"
#include "FuzzSupport.h"

using namespace corvanta;

namespace {

void checkPoints(const std::vector<ChartDataPoint>& points) {
    for (const ChartDataPoint& point : points) FUZZ_CHECK(std::isfinite(point.value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    const std::vector<ChartDataPoint> points = parseChartDataText(text);
    FUZZ_CHECK(points.size() <= 60);
    checkPoints(points);
    (void)parseChartNumber(text);
    (void)isTableSeparatorRow(text);
    Expected<OrderedJson> parsed = parseOrderedJson(text);
    if (!parsed) return 0;
    checkPoints(parseChartDataPoints(&*parsed));
    for (const auto preferred : {std::optional<ChartType>{}, std::optional<ChartType>{ChartType::line}}) {
        if (const std::optional<ChartSpec> spec = parseChartSpec(&*parsed, preferred)) checkPoints(spec->data);
    }
    return 0;
}
