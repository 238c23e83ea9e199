#include "Kit/DashboardThemeStyle.h"

#include "Localization/UIText.h"

namespace corvanta {

std::string_view rawValue(DashboardThemeStyle style) {
    switch (style) {
        case DashboardThemeStyle::mist: return "mist";
        case DashboardThemeStyle::lumen: return "lumen";
        case DashboardThemeStyle::graphite: return "graphite";
        case DashboardThemeStyle::ocean: return "ocean";
        case DashboardThemeStyle::ember: return "ember";
        case DashboardThemeStyle::noir: return "noir";
    }
    return "mist";
}

std::optional<DashboardThemeStyle> dashboardThemeStyleFromRawValue(std::string_view raw) {
    for (DashboardThemeStyle style : kAllDashboardThemeStyles) {
        if (rawValue(style) == raw) return style;
    }
    return std::nullopt;
}

std::string displayName(DashboardThemeStyle style) {
    switch (style) {
        case DashboardThemeStyle::mist: return uitext::mist();
        case DashboardThemeStyle::lumen: return uitext::lumen();
        case DashboardThemeStyle::graphite: return uitext::graphite();
        case DashboardThemeStyle::ocean: return uitext::ocean();
        case DashboardThemeStyle::ember: return uitext::ember();
        case DashboardThemeStyle::noir: return uitext::noir();
    }
    return uitext::mist();
}

}  // namespace corvanta
