#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include <string_view>

#include "Kit/DashboardThemeStyle.h"

namespace corvanta {

class StorageManager;

enum class ColorScheme { light, dark };

// The colours of one dashboard look. Never stored: built from the look whenever it is needed.
struct DashboardThemePalette {
    QColor backgroundTop;     // top tone of the window background
    QColor backgroundBottom;  // bottom tone
    QColor nebulaBlue;        // translucent glows of the background
    QColor nebulaTeal;
    QColor accent;
    QColor accentSoft;
    QColor accentPurple;
    QColor danger;   // failures and warnings
    QColor success;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;  // faint text, chevrons
    QColor panelTint;
    QColor barTint;
    QColor cardTint;  // cards and the round buttons of the top bar
    QColor sidebarTint;
    QColor borderSoft;  // hairlines, control outlines
    QColor borderStrong;
    QColor borderAccent;  // accent with 0.22 (light looks) or 0.35 (dark) opacity
    QColor shadow;
    bool usesLightAppearance = true;
    ColorScheme preferredColorScheme = ColorScheme::light;

    static DashboardThemePalette palette(DashboardThemeStyle style);

    friend bool operator==(const DashboardThemePalette&, const DashboardThemePalette&) = default;
};

// The stored look's raw value to its look; anything unknown (other letter case, empty) is mist.
DashboardThemeStyle themeStyleOrMist(std::string_view raw);

// The process-wide palette the dashboard's views read when they build or paint themselves; mist
// until a theme is applied. Main thread only.
const DashboardThemePalette& currentPalette();
void setCurrentPalette(const DashboardThemePalette& palette);

// Replaces the current palette with the one of the look stored in the settings.
void applyTheme(const StorageManager& storage);

// A window palette in the look's colours (window, base, text, buttons, highlight), so that plain Qt
// controls inside dashboard windows follow the look rather than the desktop's scheme.
QPalette windowPalette(const DashboardThemePalette& palette);

// The shared fonts, built once on first use. Sizes are logical pixels. The Avenir face falls back to
// Noto Sans CJK SC, then DejaVu Sans; Menlo to DejaVu Sans Mono.
QFont avenirNextFont(int pixelSize, QFont::Weight weight);
const QFont& dashboardTitleFont();         // 18 bold
const QFont& dashboardCardTitleFont();     // 16 semibold
const QFont& dashboardCardSubtitleFont();  // 12 regular
const QFont& dashboardSectionLabelFont();  // 11 bold
const QFont& dashboardBodyFont();          // 14 regular
const QFont& dashboardCaptionFont();       // 12 regular
const QFont& dashboardMonoFont();          // 12 regular, monospaced

// A copy of a shared font with another weight (sidebar items: body at medium; top bar: caption at
// semibold).
QFont withWeight(const QFont& font, QFont::Weight weight);

}  // namespace corvanta
