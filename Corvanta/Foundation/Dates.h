#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Json.h"

// Dates in stored JSON are numbers: seconds (with fraction) since the reference date,
// 1 January 2001 00:00:00 UTC.
namespace corvanta {

using TimePoint = std::chrono::system_clock::time_point;

// The reference date in seconds since the Unix epoch.
inline constexpr std::int64_t kReferenceDateUnixSeconds = 978'307'200;

double toReferenceSeconds(TimePoint time);

// nullopt for a non-finite number or one outside what TimePoint can hold (about the years 1678 to
// 2262), rather than an overflowed time.
std::optional<TimePoint> fromReferenceSeconds(double seconds);

// Reads a date stored as reference-date seconds; absent when the value is not a finite number in
// range. Write one with `object["createdAt"] = toReferenceSeconds(time);`.
template <JsonValue J>
std::optional<TimePoint> asDate(const J& value) {
    const std::optional<double> seconds = asDouble(value);
    return seconds ? fromReferenceSeconds(*seconds) : std::nullopt;
}

template <JsonValue J>
std::optional<TimePoint> getDate(const J& object, std::string_view key) {
    const J* member = findMember(object, key);
    return member ? asDate(*member) : std::nullopt;
}

// ISO 8601 in UTC: "2024-05-06T07:08:09Z", or "2024-05-06T07:08:09.123Z" with milliseconds.
std::string formatIso8601(TimePoint time, bool withMilliseconds = false);

}  // namespace corvanta
