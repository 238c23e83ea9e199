#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvanta {

// The dashboard looks, shared by the dashboard and the notch island. Stored in the settings by raw
// value ("mist", "lumen", "graphite", "ocean", "ember", "noir").
enum class DashboardThemeStyle { mist, lumen, graphite, ocean, ember, noir };

inline constexpr std::array<DashboardThemeStyle, 6> kAllDashboardThemeStyles = {
    DashboardThemeStyle::mist,  DashboardThemeStyle::lumen, DashboardThemeStyle::graphite,
    DashboardThemeStyle::ocean, DashboardThemeStyle::ember, DashboardThemeStyle::noir};

std::string_view rawValue(DashboardThemeStyle style);

// Exact raw value to its look; anything else (other case, empty) gives nullopt. Callers that turn a
// stored value into a look use mist then.
std::optional<DashboardThemeStyle> dashboardThemeStyleFromRawValue(std::string_view raw);

// The look's name in the current interface language.
std::string displayName(DashboardThemeStyle style);

}  // namespace corvanta
