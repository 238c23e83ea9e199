#include "Foundation/Dates.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

namespace corvanta {

namespace {

using Ticks = TimePoint::duration;
constexpr double kTicksPerSecond = static_cast<double>(Ticks::period::den) / static_cast<double>(Ticks::period::num);

}  // namespace

double toReferenceSeconds(TimePoint time) {
    // Whole seconds and the remainder are converted separately so no precision is lost to the large
    // tick count of a date far from 1970.
    const auto since1970 = time.time_since_epoch();
    const auto wholeSeconds = std::chrono::floor<std::chrono::seconds>(since1970);
    const auto remainder = since1970 - wholeSeconds;
    return static_cast<double>(wholeSeconds.count() - kReferenceDateUnixSeconds) +
           static_cast<double>(remainder.count()) / kTicksPerSecond;
}

std::optional<TimePoint> fromReferenceSeconds(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    // Whole seconds and the fraction are converted separately, as in toReferenceSeconds().
    const double since1970 = seconds + static_cast<double>(kReferenceDateUnixSeconds);
    const double whole = std::floor(since1970);
    const double limit = std::floor(static_cast<double>(Ticks::max().count()) / kTicksPerSecond) - 1;
    if (whole < -limit || whole > limit) return std::nullopt;
    const auto wholeTicks = std::chrono::duration_cast<Ticks>(std::chrono::seconds(static_cast<std::int64_t>(whole)));
    const auto fractionTicks = Ticks(static_cast<Ticks::rep>(std::llround((since1970 - whole) * kTicksPerSecond)));
    return TimePoint(wholeTicks + fractionTicks);
}

std::string formatIso8601(TimePoint time, bool withMilliseconds) {
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch());
    const auto wholeSeconds = std::chrono::floor<std::chrono::seconds>(milliseconds);
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    std::tm parts{};
    if (::gmtime_r(&seconds, &parts) == nullptr) return {};
    char text[64];
    std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    if (withMilliseconds) {
        length += static_cast<std::size_t>(std::snprintf(text + length, sizeof text - length, ".%03d",
                                                         static_cast<int>((milliseconds - wholeSeconds).count())));
    }
    return std::string(text, length) + 'Z';
}

}  // namespace corvanta
