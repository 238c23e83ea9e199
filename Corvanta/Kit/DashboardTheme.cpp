#include "Kit/DashboardTheme.h"

#include <QStringList>

#include "Storage/StorageManager.h"

namespace corvanta {

namespace {

QColor rgb(double red, double green, double blue, double opacity = 1.0) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(opacity));
}
QColor white(double opacity) { return rgb(1, 1, 1, opacity); }
QColor black(double opacity) { return rgb(0, 0, 0, opacity); }

// The fields the looks set one by one; accent opacity, appearance and scheme follow from these.
DashboardThemePalette lightLook(DashboardThemePalette palette) {
    palette.borderAccent = palette.accent;
    palette.borderAccent.setAlphaF(0.22f);
    palette.usesLightAppearance = true;
    palette.preferredColorScheme = ColorScheme::light;
    return palette;
}
DashboardThemePalette darkLook(DashboardThemePalette palette) {
    palette.borderAccent = palette.accent;
    palette.borderAccent.setAlphaF(0.35f);
    palette.usesLightAppearance = false;
    palette.preferredColorScheme = ColorScheme::dark;
    return palette;
}

}  // namespace

DashboardThemePalette DashboardThemePalette::palette(DashboardThemeStyle style) {
    DashboardThemePalette p;
    switch (style) {
        case DashboardThemeStyle::mist:
            p.backgroundTop = rgb(0.98, 0.97, 0.95);
            p.backgroundBottom = rgb(0.93, 0.9, 0.86);
            p.nebulaBlue = rgb(0.74, 0.83, 0.92, 0.25);
            p.nebulaTeal = rgb(0.76, 0.87, 0.85, 0.18);
            p.accent = rgb(0.82, 0.5, 0.28);
            p.accentSoft = rgb(0.44, 0.68, 0.62);
            p.accentPurple = rgb(0.75, 0.55, 0.48);
            p.danger = rgb(0.8, 0.32, 0.3);
            p.success = rgb(0.28, 0.64, 0.5);
            p.textPrimary = rgb(0.06, 0.05, 0.04);
            p.textSecondary = rgb(0.18, 0.15, 0.13);
            p.textMuted = rgb(0.32, 0.27, 0.23);
            p.panelTint = rgb(0.99, 0.98, 0.96, 0.95);
            p.barTint = rgb(0.99, 0.98, 0.97, 0.97);
            p.cardTint = white(0.93);
            p.sidebarTint = rgb(0.98, 0.96, 0.94, 0.98);
            p.borderSoft = black(0.14);
            p.borderStrong = black(0.24);
            p.shadow = black(0.18);
            return lightLook(p);
        case DashboardThemeStyle::lumen:
            p.backgroundTop = rgb(0.97, 0.98, 0.99);
            p.backgroundBottom = rgb(0.91, 0.94, 0.97);
            p.nebulaBlue = rgb(0.64, 0.82, 0.95, 0.24);
            p.nebulaTeal = rgb(0.68, 0.9, 0.86, 0.18);
            p.accent = rgb(0.18, 0.68, 0.62);
            p.accentSoft = rgb(0.46, 0.76, 0.82);
            p.accentPurple = rgb(0.44, 0.62, 0.78);
            p.danger = rgb(0.85, 0.33, 0.32);
            p.success = rgb(0.24, 0.7, 0.56);
            p.textPrimary = rgb(0.07, 0.08, 0.1);
            p.textSecondary = rgb(0.2, 0.22, 0.26);
            p.textMuted = rgb(0.36, 0.38, 0.44);
            p.panelTint = rgb(0.98, 0.99, 1, 0.96);
            p.barTint = rgb(0.98, 0.99, 1, 0.98);
            p.cardTint = white(0.94);
            p.sidebarTint = rgb(0.96, 0.98, 0.99, 0.98);
            p.borderSoft = black(0.12);
            p.borderStrong = black(0.22);
            p.shadow = black(0.16);
            return lightLook(p);
        case DashboardThemeStyle::graphite:
            p.backgroundTop = rgb(0.08, 0.09, 0.11);
            p.backgroundBottom = rgb(0.14, 0.16, 0.19);
            p.nebulaBlue = rgb(0.3, 0.5, 0.82, 0.22);
            p.nebulaTeal = rgb(0.32, 0.58, 0.74, 0.18);
            p.accent = rgb(0.42, 0.63, 0.98);
            p.accentSoft = rgb(0.56, 0.76, 0.98);
            p.accentPurple = rgb(0.62, 0.54, 0.92);
            p.danger = rgb(0.93, 0.36, 0.36);
            p.success = rgb(0.4, 0.78, 0.6);
            p.textPrimary = rgb(0.94, 0.96, 0.98);
            p.textSecondary = rgb(0.78, 0.82, 0.87);
            p.textMuted = rgb(0.6, 0.65, 0.72);
            p.panelTint = rgb(0.12, 0.14, 0.17, 0.92);
            p.barTint = rgb(0.1, 0.12, 0.15, 0.95);
            p.cardTint = rgb(0.16, 0.18, 0.22, 0.88);
            p.sidebarTint = rgb(0.11, 0.13, 0.16, 0.96);
            p.borderSoft = white(0.08);
            p.borderStrong = white(0.18);
            p.shadow = black(0.55);
            return darkLook(p);
        case DashboardThemeStyle::ocean:
            p.backgroundTop = rgb(0.03, 0.12, 0.15);
            p.backgroundBottom = rgb(0.05, 0.2, 0.22);
            p.nebulaBlue = rgb(0.12, 0.6, 0.8, 0.24);
            p.nebulaTeal = rgb(0.2, 0.8, 0.7, 0.2);
            p.accent = rgb(0.18, 0.78, 0.72);
            p.accentSoft = rgb(0.26, 0.84, 0.82);
            p.accentPurple = rgb(0.36, 0.62, 0.9);
            p.danger = rgb(0.92, 0.36, 0.38);
            p.success = rgb(0.3, 0.78, 0.6);
            p.textPrimary = rgb(0.9, 0.97, 0.97);
            p.textSecondary = rgb(0.72, 0.86, 0.88);
            p.textMuted = rgb(0.56, 0.72, 0.74);
            p.panelTint = rgb(0.06, 0.16, 0.2, 0.92);
            p.barTint = rgb(0.05, 0.14, 0.17, 0.95);
            p.cardTint = rgb(0.08, 0.19, 0.23, 0.88);
            p.sidebarTint = rgb(0.05, 0.15, 0.18, 0.96);
            p.borderSoft = white(0.09);
            p.borderStrong = white(0.2);
            p.shadow = black(0.55);
            return darkLook(p);
        case DashboardThemeStyle::ember:
            p.backgroundTop = rgb(0.12, 0.07, 0.05);
            p.backgroundBottom = rgb(0.22, 0.13, 0.09);
            p.nebulaBlue = rgb(0.6, 0.34, 0.24, 0.18);
            p.nebulaTeal = rgb(0.72, 0.42, 0.26, 0.16);
            p.accent = rgb(0.96, 0.58, 0.24);
            p.accentSoft = rgb(0.92, 0.68, 0.36);
            p.accentPurple = rgb(0.86, 0.46, 0.28);
            p.danger = rgb(0.95, 0.34, 0.28);
            p.success = rgb(0.48, 0.74, 0.48);
            p.textPrimary = rgb(0.98, 0.93, 0.88);
            p.textSecondary = rgb(0.86, 0.78, 0.7);
            p.textMuted = rgb(0.68, 0.6, 0.52);
            p.panelTint = rgb(0.2, 0.12, 0.09, 0.92);
            p.barTint = rgb(0.16, 0.1, 0.08, 0.95);
            p.cardTint = rgb(0.24, 0.15, 0.11, 0.88);
            p.sidebarTint = rgb(0.22, 0.14, 0.1, 0.98);
            p.borderSoft = white(0.07);
            p.borderStrong = white(0.18);
            p.shadow = black(0.55);
            return darkLook(p);
        case DashboardThemeStyle::noir:
            p.backgroundTop = rgb(0.06, 0.06, 0.08);
            p.backgroundBottom = rgb(0.1, 0.1, 0.14);
            p.nebulaBlue = rgb(0.6, 0.5, 0.3, 0.18);
            p.nebulaTeal = rgb(0.72, 0.54, 0.32, 0.16);
            p.accent = rgb(0.95, 0.68, 0.28);
            p.accentSoft = rgb(0.96, 0.78, 0.46);
            p.accentPurple = rgb(0.78, 0.52, 0.38);
            p.danger = rgb(0.95, 0.36, 0.32);
            p.success = rgb(0.38, 0.78, 0.56);
            p.textPrimary = rgb(0.96, 0.94, 0.9);
            p.textSecondary = rgb(0.8, 0.76, 0.7);
            p.textMuted = rgb(0.62, 0.58, 0.52);
            p.panelTint = rgb(0.12, 0.11, 0.12, 0.92);
            p.barTint = rgb(0.1, 0.1, 0.12, 0.95);
            p.cardTint = rgb(0.16, 0.15, 0.17, 0.88);
            p.sidebarTint = rgb(0.11, 0.1, 0.12, 0.96);
            p.borderSoft = white(0.08);
            p.borderStrong = white(0.18);
            p.shadow = black(0.55);
            return darkLook(p);
    }
    return palette(DashboardThemeStyle::mist);
}

DashboardThemeStyle themeStyleOrMist(std::string_view raw) {
    return dashboardThemeStyleFromRawValue(raw).value_or(DashboardThemeStyle::mist);
}

namespace {

DashboardThemePalette& paletteSlot() {
    static DashboardThemePalette current = DashboardThemePalette::palette(DashboardThemeStyle::mist);
    return current;
}

}  // namespace

const DashboardThemePalette& currentPalette() { return paletteSlot(); }

void setCurrentPalette(const DashboardThemePalette& palette) { paletteSlot() = palette; }

void applyTheme(const StorageManager& storage) {
    setCurrentPalette(DashboardThemePalette::palette(themeStyleOrMist(storage.settings().dashboardThemeStyle)));
}

QPalette windowPalette(const DashboardThemePalette& p) {
    QPalette result;
    const QColor window = p.backgroundTop;
    QColor base = p.cardTint;
    base.setAlpha(255);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        result.setColor(group, QPalette::Window, window);
        result.setColor(group, QPalette::Base, base);
        result.setColor(group, QPalette::AlternateBase, p.backgroundBottom);
        result.setColor(group, QPalette::Button, base);
        result.setColor(group, QPalette::Highlight, p.accent);
        result.setColor(group, QPalette::HighlightedText, p.usesLightAppearance ? QColor(Qt::white) : p.textPrimary);
        result.setColor(group, QPalette::Link, p.accent);
        result.setColor(group, QPalette::ToolTipBase, base);
        result.setColor(group, QPalette::ToolTipText, p.textPrimary);
        result.setColor(group, QPalette::PlaceholderText, p.textMuted);
        const QColor text = group == QPalette::Disabled ? p.textMuted : p.textPrimary;
        result.setColor(group, QPalette::WindowText, text);
        result.setColor(group, QPalette::Text, text);
        result.setColor(group, QPalette::ButtonText, text);
    }
    return result;
}

namespace {

QFont fontOf(const QStringList& families, int pixelSize) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}

const QStringList& avenirFamilies() {
    static const QStringList families = {QStringLiteral("Avenir Next"), QStringLiteral("Noto Sans CJK SC"),
                                         QStringLiteral("DejaVu Sans")};
    return families;
}

}  // namespace

QFont avenirNextFont(int pixelSize, QFont::Weight weight) {
    QFont font = fontOf(avenirFamilies(), pixelSize);
    font.setWeight(weight);
    return font;
}

const QFont& dashboardTitleFont() {
    static const QFont font = avenirNextFont(18, QFont::Bold);
    return font;
}
const QFont& dashboardCardTitleFont() {
    static const QFont font = avenirNextFont(16, QFont::DemiBold);
    return font;
}
const QFont& dashboardCardSubtitleFont() {
    static const QFont font = fontOf(avenirFamilies(), 12);
    return font;
}
const QFont& dashboardSectionLabelFont() {
    static const QFont font = avenirNextFont(11, QFont::Bold);
    return font;
}
const QFont& dashboardBodyFont() {
    static const QFont font = fontOf(avenirFamilies(), 14);
    return font;
}
const QFont& dashboardCaptionFont() {
    static const QFont font = fontOf(avenirFamilies(), 12);
    return font;
}
const QFont& dashboardMonoFont() {
    static const QFont font = [] {
        QFont mono = fontOf({QStringLiteral("Menlo"), QStringLiteral("DejaVu Sans Mono")}, 12);
        mono.setStyleHint(QFont::Monospace);
        return mono;
    }();
    return font;
}

QFont withWeight(const QFont& font, QFont::Weight weight) {
    QFont copy = font;
    copy.setWeight(weight);
    return copy;
}

}  // namespace corvanta
