#pragma once

#include <QColor>
#include <QFont>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Storage/AppLanguage.h"

// What every view of the feature tour shares: the nine features with their texts, the tour's four
// looks and the palette in force, and its type styles. Main thread only.
namespace corvanta::showcase {

// The demo scene a feature plays.
enum class DemoKind { clone, toolbox, imageEdit, replace, voice, dictation, agentic, cowork, notes };

// One entry of the tour; `id` is its position in the list.
struct DemoFeature {
    int id = 0;
    std::string title;
    std::string subtitle;
    DemoKind kind = DemoKind::clone;

    friend bool operator==(const DemoFeature&, const DemoFeature&) = default;
};

// The nine features in tour order, with their texts in the interface language of this moment.
std::vector<DemoFeature> features();

// The tour's looks: mist is light, the others dark.
enum class ShowcaseTheme { mist, graphite, ocean, ember };

// The look named exactly (case-sensitive) "mist", "graphite", "ocean" or "ember"; none otherwise.
std::optional<ShowcaseTheme> themeNamed(std::string_view name);
// The look of the dashboard's stored theme name: the named look, else mist (the dashboard's other
// looks have no tour look of their own).
ShowcaseTheme themeForDashboardStyle(std::string_view name);
bool usesDarkScheme(ShowcaseTheme theme);

// The fifteen colours of one look.
struct ShowcasePalette {
    QColor backgroundTop;     // start (top leading) of the background gradient
    QColor backgroundBottom;  // its end (bottom trailing)
    QColor accentWarm;
    QColor accentTeal;
    QColor accentInk;
    QColor accentGold;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;
    QColor panel;
    QColor stage;
    QColor border;
    QColor shadow;
    QColor selection;      // highlights in the scenes
    QColor selectionSoft;  // fill of the selected row, user bubbles

    static ShowcasePalette palette(ShowcaseTheme theme);

    friend bool operator==(const ShowcasePalette&, const ShowcasePalette&) = default;
};

// The palette every tour view reads while it paints: mist until the tour sets its look.
const ShowcasePalette& currentPalette();
void setCurrentPalette(const ShowcasePalette& palette);

// The tour's type styles, each built once. Sizes are logical pixels; the Avenir face takes the
// dashboard's family chain, the mono face is DejaVu Sans Mono.
struct ShowcaseFont {
    static const QFont& title();        // 20 bold: sidebar title
    static const QFont& subtitle();     // 12 medium: sidebar subtitle
    static const QFont& rowTitle();     // 13 semibold
    static const QFont& rowDetail();    // 11
    static const QFont& stageTitle();   // 15 semibold
    static const QFont& stageDetail();  // 11
    static const QFont& body();         // 12
    static const QFont& bodyStrong();   // 12 semibold
    static const QFont& caption();      // 10
    static const QFont& monoStrong();   // 11 semibold: row numbers
    static const QFont& mono();         // 11
};

// The workspace agent's name as the workspace scene shows it, in `language`.
std::string agentLabel(AppLanguage language);

}  // namespace corvanta::showcase
