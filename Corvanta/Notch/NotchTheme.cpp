#include "Notch/NotchTheme.h"

#include <algorithm>
#include <cmath>

#include "Kit/ColorHelpers.h"
#include "Kit/DashboardTheme.h"

namespace corvanta::NotchTheme {

namespace {

QColor white(double opacity) { return withOpacity(QColor(255, 255, 255), opacity); }
QColor black(double opacity) { return withOpacity(QColor(0, 0, 0), opacity); }

DashboardThemeStyle currentStyleValue = DashboardThemeStyle::mist;
double panelOpacityValue = kDefaultPanelOpacity;

}  // namespace

Palette palette(DashboardThemeStyle style) {
    const DashboardThemePalette base = DashboardThemePalette::palette(style);
    const bool light = base.usesLightAppearance;
    return Palette{
        .accent = base.accent,
        .accentSoft = base.accentSoft,
        .background = base.barTint,
        .panel = base.cardTint,
        .border = base.borderSoft,
        .highlight = base.borderStrong,
        .textPrimary = base.textPrimary,
        .textSecondary = base.textSecondary,
        .shadow = base.shadow,
        .bubbleUser = white(light ? 0.96 : 0.9),
        .bubbleAssistant = withOpacity(base.accentSoft, light ? 0.22 : 0.36),
        .inputBackground = light ? black(0.08) : white(0.16),
        .sendBackground = withOpacity(base.accent, light ? 0.16 : 0.22),
        .imageScrim = light ? white(0.35) : black(0.35),
    };
}

double clampedPanelOpacity(double opacity) {
    if (std::isnan(opacity)) return kMinPanelOpacity;
    return std::min(std::max(opacity, kMinPanelOpacity), kMaxPanelOpacity);
}

DashboardThemeStyle currentStyle() { return currentStyleValue; }
void setCurrentStyle(DashboardThemeStyle style) { currentStyleValue = style; }
double panelOpacity() { return panelOpacityValue; }
void setPanelOpacity(double opacity) { panelOpacityValue = clampedPanelOpacity(opacity); }
Palette currentPalette() { return palette(currentStyleValue); }

}  // namespace corvanta::NotchTheme
