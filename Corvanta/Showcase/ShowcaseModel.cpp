#include "Showcase/ShowcaseModel.h"

#include <array>
#include <cassert>
#include <utility>

#include "Foundation/Text.h"
#include "Kit/DashboardTheme.h"
#include "Localization/UIText.h"

namespace corvanta::showcase {

std::vector<DemoFeature> features() {
    namespace ui = uitext;
    std::vector<DemoFeature> list = {
        {0, ui::roleManagement(), ui::cloneRolesFromLinksFiles(), DemoKind::clone},
        {1, ui::selectionToolbox(), ui::selectTextToOpenTheAIToolbox(), DemoKind::toolbox},
        {2, ui::imageEditing(), ui::editImagesByPrompt(), DemoKind::imageEdit},
        {3, ui::inlineReplace(), ui::inputTextAIReplies(), DemoKind::replace},
        {4, ui::voiceCommands(), ui::voiceInputReplacesText(), DemoKind::voice},
        {5, ui::voiceDictation(), ui::dictationWithAutoFormattingFix(), DemoKind::dictation},
        {6, ui::agenticMode(), ui::planGenerateImagesAndWriteCopy(), DemoKind::agentic},
        {7, ui::notchShadow(), ui::notchShadowWithWorkspaceFiles(), DemoKind::cowork},
        {8, ui::notesBridge(), ui::askAllNotes(), DemoKind::notes},
    };
    assert(!list.empty());
    return list;
}

std::optional<ShowcaseTheme> themeNamed(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, ShowcaseTheme>, 4> names = {{
        {"mist", ShowcaseTheme::mist},
        {"graphite", ShowcaseTheme::graphite},
        {"ocean", ShowcaseTheme::ocean},
        {"ember", ShowcaseTheme::ember},
    }};
    for (const auto& [text, theme] : names)
        if (text == name) return theme;
    return std::nullopt;
}

ShowcaseTheme themeForDashboardStyle(std::string_view name) { return themeNamed(name).value_or(ShowcaseTheme::mist); }

bool usesDarkScheme(ShowcaseTheme theme) { return theme != ShowcaseTheme::mist; }

namespace {

QColor rgb(double r, double g, double b, double a = 1) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor white(double a) { return rgb(1, 1, 1, a); }
QColor black(double a) { return rgb(0, 0, 0, a); }

}  // namespace

ShowcasePalette ShowcasePalette::palette(ShowcaseTheme theme) {
    switch (theme) {
    case ShowcaseTheme::mist:
        return {rgb(0.98, 0.95, 0.90), rgb(0.90, 0.96, 0.98), rgb(0.92, 0.56, 0.29), rgb(0.18, 0.63, 0.72),
                rgb(0.20, 0.28, 0.40), rgb(0.96, 0.78, 0.46), rgb(0.12, 0.10, 0.08), rgb(0.32, 0.28, 0.24),
                rgb(0.50, 0.46, 0.40), white(0.86),           white(0.78),           black(0.08),
                black(0.12),           rgb(0.99, 0.92, 0.80), rgb(0.99, 0.95, 0.88)};
    case ShowcaseTheme::graphite:
        return {rgb(0.08, 0.09, 0.11), rgb(0.12, 0.14, 0.18),       rgb(0.42, 0.63, 0.98),
                rgb(0.36, 0.74, 0.86), rgb(0.90, 0.94, 0.98),       rgb(0.86, 0.76, 0.46),
                rgb(0.94, 0.96, 0.98), rgb(0.76, 0.80, 0.86),       rgb(0.56, 0.60, 0.66),
                rgb(0.16, 0.18, 0.22, 0.92), rgb(0.13, 0.15, 0.19, 0.90), white(0.12),
                black(0.45),           rgb(0.22, 0.26, 0.32),       rgb(0.18, 0.21, 0.27)};
    case ShowcaseTheme::ocean:
        return {rgb(0.03, 0.12, 0.15), rgb(0.05, 0.20, 0.22),       rgb(0.18, 0.78, 0.72),
                rgb(0.26, 0.84, 0.82), rgb(0.90, 0.97, 0.97),       rgb(0.84, 0.76, 0.46),
                rgb(0.90, 0.97, 0.97), rgb(0.72, 0.86, 0.88),       rgb(0.56, 0.72, 0.74),
                rgb(0.08, 0.19, 0.23, 0.90), rgb(0.07, 0.17, 0.20, 0.88), white(0.12),
                black(0.45),           rgb(0.14, 0.30, 0.34),       rgb(0.12, 0.26, 0.30)};
    case ShowcaseTheme::ember:
        return {rgb(0.12, 0.07, 0.05), rgb(0.22, 0.13, 0.09),       rgb(0.96, 0.58, 0.24),
                rgb(0.92, 0.68, 0.36), rgb(0.98, 0.93, 0.88),       rgb(0.96, 0.78, 0.46),
                rgb(0.98, 0.93, 0.88), rgb(0.86, 0.78, 0.70),       rgb(0.68, 0.60, 0.52),
                rgb(0.24, 0.15, 0.11, 0.92), rgb(0.20, 0.12, 0.09, 0.90), white(0.12),
                black(0.50),           rgb(0.32, 0.20, 0.14),       rgb(0.28, 0.18, 0.12)};
    }
    return palette(ShowcaseTheme::mist);
}

namespace {

ShowcasePalette& currentStorage() {
    static ShowcasePalette current = ShowcasePalette::palette(ShowcaseTheme::mist);
    return current;
}

QFont monoFont(QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    font.setWeight(weight);
    return font;
}

}  // namespace

const ShowcasePalette& currentPalette() { return currentStorage(); }
void setCurrentPalette(const ShowcasePalette& palette) { currentStorage() = palette; }

#define CORVANTA_SHOWCASE_FONT(name, expression) \
    const QFont& ShowcaseFont::name() {          \
        static const QFont font = expression;    \
        return font;                             \
    }
CORVANTA_SHOWCASE_FONT(title, avenirNextFont(20, QFont::Bold))
CORVANTA_SHOWCASE_FONT(subtitle, avenirNextFont(12, QFont::Medium))
CORVANTA_SHOWCASE_FONT(rowTitle, avenirNextFont(13, QFont::DemiBold))
CORVANTA_SHOWCASE_FONT(rowDetail, avenirNextFont(11, QFont::Normal))
CORVANTA_SHOWCASE_FONT(stageTitle, avenirNextFont(15, QFont::DemiBold))
CORVANTA_SHOWCASE_FONT(stageDetail, avenirNextFont(11, QFont::Normal))
CORVANTA_SHOWCASE_FONT(body, avenirNextFont(12, QFont::Normal))
CORVANTA_SHOWCASE_FONT(bodyStrong, avenirNextFont(12, QFont::DemiBold))
CORVANTA_SHOWCASE_FONT(caption, avenirNextFont(10, QFont::Normal))
CORVANTA_SHOWCASE_FONT(monoStrong, monoFont(QFont::DemiBold))
CORVANTA_SHOWCASE_FONT(mono, monoFont(QFont::Normal))
#undef CORVANTA_SHOWCASE_FONT

std::string agentLabel(AppLanguage language) {
    static constexpr std::string_view simplified = "剪影";
    switch (language) {
    case AppLanguage::en: return "Vodiro";
    case AppLanguage::zh: return std::string(simplified);
    case AppLanguage::zhHant: {
        std::string traditional = text::toTraditionalChinese(simplified);
        return traditional.empty() ? std::string(simplified) : traditional;
    }
    case AppLanguage::ja: return "シャドウ";
    case AppLanguage::ko: return "섀도우";
    case AppLanguage::es: return "Sombra";
    }
    return "Vodiro";
}

}  // namespace corvanta::showcase
