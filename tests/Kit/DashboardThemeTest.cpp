#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>

#include "Foundation/GuiKit.h"
#include "Foundation/ManualMainLoop.h"
#include "Kit/DashboardTheme.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

std::string hex(const QColor& color) { return *hexString(color, true); }

// A few cells per look, written as the bytes the components give (component × 255, rounded).
TEST(DashboardPalette, LooksCarryTheirColours) {
    struct Case {
        DashboardThemeStyle style;
        const char* backgroundTop;
        const char* accent;
        const char* cardTint;
        const char* borderSoft;
        const char* borderAccent;
        const char* shadow;
        const char* nebulaBlue;
        bool light;
    };
    const Case cases[] = {
        {DashboardThemeStyle::mist, "#FAF7F2FF", "#D18047FF", "#FFFFFFED", "#00000024", "#D1804738", "#0000002E",
         "#BDD4EB40", true},
        {DashboardThemeStyle::lumen, "#F7FAFCFF", "#2EAD9EFF", "#FFFFFFF0", "#0000001F", "#2EAD9E38", "#00000029",
         "#A3D1F23D", true},
        {DashboardThemeStyle::graphite, "#14171CFF", "#6BA1FAFF", "#292E38E0", "#FFFFFF14", "#6BA1FA59",
         "#0000008C", "#4D80D138", false},
        {DashboardThemeStyle::ocean, "#081F26FF", "#2EC7B8FF", "#14303BE0", "#FFFFFF17", "#2EC7B859", "#0000008C",
         "#1F99CC3D", false},
        {DashboardThemeStyle::ember, "#1F120DFF", "#F5943DFF", "#3D261CE0", "#FFFFFF12", "#F5943D59", "#0000008C",
         "#99573D2E", false},
        {DashboardThemeStyle::noir, "#0F0F14FF", "#F2AD47FF", "#29262BE0", "#FFFFFF14", "#F2AD4759", "#0000008C",
         "#99804D2E", false},
    };
    for (const Case& c : cases) {
        const DashboardThemePalette p = DashboardThemePalette::palette(c.style);
        SCOPED_TRACE(std::string(rawValue(c.style)));
        EXPECT_EQ(hex(p.backgroundTop), c.backgroundTop);
        EXPECT_EQ(hex(p.accent), c.accent);
        EXPECT_EQ(hex(p.cardTint), c.cardTint);
        EXPECT_EQ(hex(p.borderSoft), c.borderSoft);
        EXPECT_EQ(hex(p.borderAccent), c.borderAccent);
        EXPECT_EQ(hex(p.shadow), c.shadow);
        EXPECT_EQ(hex(p.nebulaBlue), c.nebulaBlue);
        EXPECT_EQ(p.usesLightAppearance, c.light);
        EXPECT_EQ(p.preferredColorScheme, c.light ? ColorScheme::light : ColorScheme::dark);
        // The accent border is the accent itself at the look's opacity.
        EXPECT_EQ(p.borderAccent.rgb(), p.accent.rgb());
        EXPECT_EQ(p.accent.alpha(), 255);
        EXPECT_EQ(p.textPrimary.alpha(), 255);
    }
}

TEST(DashboardPalette, LooksDifferFromEachOther) {
    for (DashboardThemeStyle a : kAllDashboardThemeStyles)
        for (DashboardThemeStyle b : kAllDashboardThemeStyles)
            if (a != b) {
                EXPECT_FALSE(DashboardThemePalette::palette(a) == DashboardThemePalette::palette(b));
            }
}

class ApplyThemeTest : public ::testing::Test {
protected:
    void TearDown() override { setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist)); }

    void store(const std::string& raw) {
        storage.updateSettings([&](AppSettings& s) { s.dashboardThemeStyle = raw; });
    }

    testing::TempDir folder;
    ManualMainLoop loop;
    StorageManager storage{StorageManager::Dependencies{StoragePaths::underBases(folder / "config", folder / "data"),
                                                        loop, nullptr, nullptr}};
};

TEST_F(ApplyThemeTest, StoredLookOrMist) {
    const std::pair<std::string, DashboardThemeStyle> cases[] = {
        {"ocean", DashboardThemeStyle::ocean}, {"noir", DashboardThemeStyle::noir},
        {"", DashboardThemeStyle::mist},       {"Ocean", DashboardThemeStyle::mist},
        {"sepia", DashboardThemeStyle::mist},  {" ember", DashboardThemeStyle::mist},
        {"lumen", DashboardThemeStyle::lumen},
    };
    for (const auto& [raw, expected] : cases) {
        // Start from another look each time so that the fallback is really applied.
        setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::graphite));
        store(raw);
        applyTheme(storage);
        EXPECT_TRUE(currentPalette() == DashboardThemePalette::palette(expected)) << raw;
    }
}

TEST(DashboardFonts, PixelSizesWeightsAndFamilies) {
    struct Case {
        const QFont& font;
        int pixelSize;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {dashboardTitleFont(), 18, QFont::Bold},          {dashboardCardTitleFont(), 16, QFont::DemiBold},
        {dashboardCardSubtitleFont(), 12, QFont::Normal}, {dashboardSectionLabelFont(), 11, QFont::Bold},
        {dashboardBodyFont(), 14, QFont::Normal},         {dashboardCaptionFont(), 12, QFont::Normal},
        {dashboardMonoFont(), 12, QFont::Normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize) << c.font.toString().toStdString();
        EXPECT_EQ(c.font.weight(), c.weight) << c.font.toString().toStdString();
    }
    EXPECT_EQ(dashboardBodyFont().families().value(0), QStringLiteral("Avenir Next"));
    EXPECT_TRUE(dashboardBodyFont().families().contains(QStringLiteral("DejaVu Sans")));
    EXPECT_EQ(dashboardMonoFont().families().value(0), QStringLiteral("Menlo"));
    EXPECT_TRUE(dashboardMonoFont().families().contains(QStringLiteral("DejaVu Sans Mono")));
    // Built once: the same object every time.
    EXPECT_EQ(&dashboardTitleFont(), &dashboardTitleFont());
    EXPECT_EQ(withWeight(dashboardBodyFont(), QFont::Medium).weight(), QFont::Medium);
    EXPECT_EQ(dashboardBodyFont().weight(), QFont::Normal);
}

TEST(DashboardWindowPalette, FollowsTheLookNotTheDesktop) {
    for (DashboardThemeStyle style : kAllDashboardThemeStyles) {
        const DashboardThemePalette p = DashboardThemePalette::palette(style);
        const QPalette window = windowPalette(p);
        EXPECT_EQ(window.color(QPalette::Active, QPalette::Window), p.backgroundTop);
        EXPECT_EQ(window.color(QPalette::Active, QPalette::WindowText), p.textPrimary);
        EXPECT_EQ(window.color(QPalette::Active, QPalette::Highlight), p.accent);
        EXPECT_EQ(window.color(QPalette::Active, QPalette::Base).alpha(), 255);
        // Dark looks give light text on a dark window and the reverse.
        EXPECT_EQ(window.color(QPalette::Window).lightness() > window.color(QPalette::Text).lightness(),
                  p.usesLightAppearance);
    }
}

}  // namespace
}  // namespace corvanta
