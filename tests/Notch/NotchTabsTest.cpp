#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Notch/NotchTabs.h"
#include "Notch/NotchTheme.h"
#include "Storage/AppSettings.h"

namespace corvanta {
namespace {

using T = NotchTab;

TEST(NotchAppearanceRules, LanguageThemeAndOpacityComeFromTheSettings) {
    struct Case {
        const char* language;
        bool english;
    };
    // Only Simplified and Traditional Chinese get the Chinese texts; every other language English.
    for (const Case& c : {Case{"en", true}, Case{"zh", false}, Case{"zh-Hant", false}, Case{"ja", true},
                          Case{"ko", true}, Case{"es", true}, Case{"klingon", true}}) {
        AppSettings settings;
        settings.followSystemLanguage = false;
        settings.appLanguage = c.language;
        EXPECT_EQ(notchAppearance(settings).isEnglish, c.english) << c.language;
    }
    struct Opacity {
        double setting;
        double used;
    };
    for (const Opacity& o : {Opacity{0.1, 0.3}, Opacity{0.3, 0.3}, Opacity{0.75, 0.75}, Opacity{1.5, 1.0},
                             Opacity{-2, 0.3}, Opacity{std::numeric_limits<double>::quiet_NaN(), 0.3}}) {
        AppSettings settings;
        settings.notchIslandOpacity = o.setting;
        EXPECT_EQ(notchAppearance(settings).opacity, o.used) << o.setting;
    }
    AppSettings settings;
    settings.dashboardThemeStyle = "Noir";  // raw values are exact
    EXPECT_EQ(notchAppearance(settings).style, DashboardThemeStyle::mist);
    settings.dashboardThemeStyle = "noir";
    EXPECT_EQ(notchAppearance(settings).style, DashboardThemeStyle::noir);
}

TEST(NotchAppearanceRules, TabsFollowTheirSwitchesInAFixedOrderAndSplitAroundTheGap) {
    AppSettings settings;
    settings.notchPetEnabled = true;  // declared, never offered
    EXPECT_EQ(enabledModules(settings), (std::vector<T>{T::assistant, T::hotkeys, T::quickFiles, T::notes, T::history,
                                                        T::gallery}));
    EXPECT_EQ(overflowModules(enabledModules(settings)), (std::vector<T>{T::history, T::gallery}));
    settings.notchAssistantEnabled = false;
    settings.notchNotesEnabled = false;
    const std::vector<T> four = enabledModules(settings);
    EXPECT_EQ(primaryModules(four), four);
    EXPECT_TRUE(overflowModules(four).empty());
    EXPECT_EQ(repairedSelection(T::assistant, four), T::hotkeys);
    EXPECT_EQ(repairedSelection(T::gallery, four), T::gallery);
    EXPECT_EQ(repairedSelection(T::notes, {}), T::assistant);
}

TEST(NotchPalette, LightAndDarkLooksPickTheirFixedColours) {
    const NotchTheme::Palette light = NotchTheme::palette(DashboardThemeStyle::lumen);
    EXPECT_EQ(light.bubbleUser, QColor::fromRgbF(1, 1, 1, 0.96f));
    EXPECT_EQ(light.inputBackground, QColor::fromRgbF(0, 0, 0, 0.08f));
    EXPECT_EQ(light.imageScrim, QColor::fromRgbF(1, 1, 1, 0.35f));
    const NotchTheme::Palette dark = NotchTheme::palette(DashboardThemeStyle::noir);
    EXPECT_EQ(dark.bubbleUser, QColor::fromRgbF(1, 1, 1, 0.9f));
    EXPECT_EQ(dark.inputBackground, QColor::fromRgbF(1, 1, 1, 0.16f));
    EXPECT_EQ(dark.imageScrim, QColor::fromRgbF(0, 0, 0, 0.35f));
}

}  // namespace
}  // namespace corvanta
