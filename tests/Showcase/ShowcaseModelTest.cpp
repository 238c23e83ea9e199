#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Text.h"
#include "Localization/UIText.h"
#include "Showcase/ShowcaseModel.h"

namespace corvanta::showcase {
namespace {

// Restores the interface language after a test that changes it.
struct LanguageGuard {
    AppLanguage saved = uitext::currentLanguage();
    ~LanguageGuard() { uitext::setCurrentLanguage(saved); }
};

TEST(ShowcaseFeatures, TextsFollowTheLanguageWhileOrderIdsAndKindsStay) {
    LanguageGuard guard;
    uitext::setCurrentLanguage(AppLanguage::en);
    const std::vector<DemoFeature> english = features();
    uitext::setCurrentLanguage(AppLanguage::zh);
    const std::vector<DemoFeature> chinese = features();

    const std::vector<DemoKind> order = {DemoKind::clone,     DemoKind::toolbox, DemoKind::imageEdit,
                                         DemoKind::replace,   DemoKind::voice,   DemoKind::dictation,
                                         DemoKind::agentic,   DemoKind::cowork,  DemoKind::notes};
    ASSERT_EQ(english.size(), order.size());
    ASSERT_EQ(chinese.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(english[i].id, static_cast<int>(i));
        EXPECT_EQ(chinese[i].id, static_cast<int>(i));
        EXPECT_EQ(english[i].kind, order[i]);
        EXPECT_EQ(chinese[i].kind, order[i]);
        EXPECT_NE(english[i].title, chinese[i].title) << i;
        EXPECT_NE(english[i].subtitle, chinese[i].subtitle) << i;
    }
    EXPECT_EQ(english[0].title, "Role Management");
    EXPECT_EQ(english[7].title, "Notch Vodiro");
    EXPECT_EQ(english[8].subtitle, "Ask all notes inside the Notch assistant");
    EXPECT_EQ(chinese[2].title, "图片编辑");
}

TEST(ShowcaseTheme, OnlyExactNamesNameALookAndTheRestIsMist) {
    struct Case {
        const char* name;
        std::optional<ShowcaseTheme> named;
        ShowcaseTheme shown;
        bool dark;
    };
    const Case cases[] = {
        {"mist", ShowcaseTheme::mist, ShowcaseTheme::mist, false},
        {"graphite", ShowcaseTheme::graphite, ShowcaseTheme::graphite, true},
        {"ocean", ShowcaseTheme::ocean, ShowcaseTheme::ocean, true},
        {"ember", ShowcaseTheme::ember, ShowcaseTheme::ember, true},
        {"Graphite", std::nullopt, ShowcaseTheme::mist, false},
        {"lumen", std::nullopt, ShowcaseTheme::mist, false},
        {"noir", std::nullopt, ShowcaseTheme::mist, false},
        {"", std::nullopt, ShowcaseTheme::mist, false},
        {" ocean", std::nullopt, ShowcaseTheme::mist, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(themeNamed(c.name), c.named) << c.name;
        EXPECT_EQ(themeForDashboardStyle(c.name), c.shown) << c.name;
        EXPECT_EQ(usesDarkScheme(themeForDashboardStyle(c.name)), c.dark) << c.name;
    }
}

// The table of the four looks, colour by colour (components 0 … 1, opacity last).
TEST(ShowcasePalette, EveryLookHasItsFifteenColours) {
    using Rgba = std::array<double, 4>;
    struct Row {
        QColor ShowcasePalette::*field;
        const char* name;
        Rgba mist, graphite, ocean, ember;
    };
    const Rgba white12{1, 1, 1, 0.12};
    const Row rows[] = {
        {&ShowcasePalette::backgroundTop, "backgroundTop", {0.98, 0.95, 0.90, 1}, {0.08, 0.09, 0.11, 1}, {0.03, 0.12, 0.15, 1}, {0.12, 0.07, 0.05, 1}},
        {&ShowcasePalette::backgroundBottom, "backgroundBottom", {0.90, 0.96, 0.98, 1}, {0.12, 0.14, 0.18, 1}, {0.05, 0.20, 0.22, 1}, {0.22, 0.13, 0.09, 1}},
        {&ShowcasePalette::accentWarm, "accentWarm", {0.92, 0.56, 0.29, 1}, {0.42, 0.63, 0.98, 1}, {0.18, 0.78, 0.72, 1}, {0.96, 0.58, 0.24, 1}},
        {&ShowcasePalette::accentTeal, "accentTeal", {0.18, 0.63, 0.72, 1}, {0.36, 0.74, 0.86, 1}, {0.26, 0.84, 0.82, 1}, {0.92, 0.68, 0.36, 1}},
        {&ShowcasePalette::accentInk, "accentInk", {0.20, 0.28, 0.40, 1}, {0.90, 0.94, 0.98, 1}, {0.90, 0.97, 0.97, 1}, {0.98, 0.93, 0.88, 1}},
        {&ShowcasePalette::accentGold, "accentGold", {0.96, 0.78, 0.46, 1}, {0.86, 0.76, 0.46, 1}, {0.84, 0.76, 0.46, 1}, {0.96, 0.78, 0.46, 1}},
        {&ShowcasePalette::textPrimary, "textPrimary", {0.12, 0.10, 0.08, 1}, {0.94, 0.96, 0.98, 1}, {0.90, 0.97, 0.97, 1}, {0.98, 0.93, 0.88, 1}},
        {&ShowcasePalette::textSecondary, "textSecondary", {0.32, 0.28, 0.24, 1}, {0.76, 0.80, 0.86, 1}, {0.72, 0.86, 0.88, 1}, {0.86, 0.78, 0.70, 1}},
        {&ShowcasePalette::textMuted, "textMuted", {0.50, 0.46, 0.40, 1}, {0.56, 0.60, 0.66, 1}, {0.56, 0.72, 0.74, 1}, {0.68, 0.60, 0.52, 1}},
        {&ShowcasePalette::panel, "panel", {1, 1, 1, 0.86}, {0.16, 0.18, 0.22, 0.92}, {0.08, 0.19, 0.23, 0.90}, {0.24, 0.15, 0.11, 0.92}},
        {&ShowcasePalette::stage, "stage", {1, 1, 1, 0.78}, {0.13, 0.15, 0.19, 0.90}, {0.07, 0.17, 0.20, 0.88}, {0.20, 0.12, 0.09, 0.90}},
        {&ShowcasePalette::border, "border", {0, 0, 0, 0.08}, white12, white12, white12},
        {&ShowcasePalette::shadow, "shadow", {0, 0, 0, 0.12}, {0, 0, 0, 0.45}, {0, 0, 0, 0.45}, {0, 0, 0, 0.50}},
        {&ShowcasePalette::selection, "selection", {0.99, 0.92, 0.80, 1}, {0.22, 0.26, 0.32, 1}, {0.14, 0.30, 0.34, 1}, {0.32, 0.20, 0.14, 1}},
        {&ShowcasePalette::selectionSoft, "selectionSoft", {0.99, 0.95, 0.88, 1}, {0.18, 0.21, 0.27, 1}, {0.12, 0.26, 0.30, 1}, {0.28, 0.18, 0.12, 1}},
    };
    const ShowcaseTheme themes[] = {ShowcaseTheme::mist, ShowcaseTheme::graphite, ShowcaseTheme::ocean, ShowcaseTheme::ember};
    for (const Row& row : rows) {
        const Rgba* expected[] = {&row.mist, &row.graphite, &row.ocean, &row.ember};
        for (int t = 0; t < 4; ++t) {
            const QColor color = ShowcasePalette::palette(themes[t]).*row.field;
            const Rgba& want = *expected[t];
            EXPECT_NEAR(color.redF(), want[0], 1e-3) << row.name << " " << t;
            EXPECT_NEAR(color.greenF(), want[1], 1e-3) << row.name << " " << t;
            EXPECT_NEAR(color.blueF(), want[2], 1e-3) << row.name << " " << t;
            EXPECT_NEAR(color.alphaF(), want[3], 1e-3) << row.name << " " << t;
        }
    }
}

TEST(ShowcasePalette, TheCurrentPaletteStartsAsMistAndTakesWhatTheTourSets) {
    EXPECT_EQ(currentPalette(), ShowcasePalette::palette(ShowcaseTheme::mist));
    setCurrentPalette(ShowcasePalette::palette(ShowcaseTheme::ember));
    EXPECT_EQ(currentPalette(), ShowcasePalette::palette(ShowcaseTheme::ember));
    setCurrentPalette(ShowcasePalette::palette(ShowcaseTheme::mist));
}

TEST(ShowcaseFonts, SizesWeightsAndFamiliesOfTheStyles) {
    struct Case {
        const QFont& font;
        int pixelSize;
        QFont::Weight weight;
        bool mono;
    };
    const Case cases[] = {
        {ShowcaseFont::title(), 20, QFont::Bold, false},         {ShowcaseFont::subtitle(), 12, QFont::Medium, false},
        {ShowcaseFont::rowTitle(), 13, QFont::DemiBold, false},  {ShowcaseFont::rowDetail(), 11, QFont::Normal, false},
        {ShowcaseFont::stageTitle(), 15, QFont::DemiBold, false}, {ShowcaseFont::stageDetail(), 11, QFont::Normal, false},
        {ShowcaseFont::body(), 12, QFont::Normal, false},        {ShowcaseFont::bodyStrong(), 12, QFont::DemiBold, false},
        {ShowcaseFont::caption(), 10, QFont::Normal, false},     {ShowcaseFont::monoStrong(), 11, QFont::DemiBold, true},
        {ShowcaseFont::mono(), 11, QFont::Normal, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize);
        EXPECT_EQ(c.font.weight(), c.weight);
        EXPECT_EQ(c.font.families().value(0) == QStringLiteral("DejaVu Sans Mono"), c.mono);
    }
    EXPECT_EQ(&ShowcaseFont::body(), &ShowcaseFont::body());  // built once
}

TEST(ShowcaseAgentLabel, EveryInterfaceLanguage) {
    EXPECT_EQ(agentLabel(AppLanguage::en), "Vodiro");
    EXPECT_EQ(agentLabel(AppLanguage::zh), "剪影");
    EXPECT_EQ(agentLabel(AppLanguage::zhHant), text::toTraditionalChinese("剪影"));
    EXPECT_FALSE(agentLabel(AppLanguage::zhHant).empty());
    EXPECT_EQ(agentLabel(AppLanguage::ja), "シャドウ");
    EXPECT_EQ(agentLabel(AppLanguage::ko), "섀도우");
    EXPECT_EQ(agentLabel(AppLanguage::es), "Sombra");
}

}  // namespace
}  // namespace corvanta::showcase
