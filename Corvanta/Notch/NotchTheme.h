#pragma once

#include <QColor>

#include "Kit/DashboardThemeStyle.h"

// The colours of the notch island's views, derived from the dashboard look, and the two
// process-wide values every notch view draws with.
namespace corvanta::NotchTheme {

struct Palette {
    QColor accent;
    QColor accentSoft;
    QColor background;
    QColor panel;
    QColor border;
    QColor highlight;
    QColor textPrimary;
    QColor textSecondary;
    QColor shadow;
    QColor bubbleUser;
    QColor bubbleAssistant;
    QColor inputBackground;
    QColor sendBackground;
    QColor imageScrim;

    friend bool operator==(const Palette&, const Palette&) = default;
};

// Computed anew from the dashboard palette of the look at every call.
Palette palette(DashboardThemeStyle style);

inline constexpr double kDefaultPanelOpacity = 0.9;
inline constexpr double kMinPanelOpacity = 0.3;
inline constexpr double kMaxPanelOpacity = 1.0;

// The opacity setting kept within 0.3 … 1.0 (the lower bound first); a NaN counts as the lower
// bound.
double clampedPanelOpacity(double opacity);

// The look every notch view draws with (mist at start) and the factor of the island's fills,
// borders and cards (0.9 at start, always within 0.3 … 1.0). Written only by the island's shell
// view; main thread only.
DashboardThemeStyle currentStyle();
void setCurrentStyle(DashboardThemeStyle style);
double panelOpacity();
void setPanelOpacity(double opacity);  // clamps
// palette(currentStyle()).
Palette currentPalette();

}  // namespace corvanta::NotchTheme
