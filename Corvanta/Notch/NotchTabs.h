#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Kit/DashboardThemeStyle.h"

namespace corvanta {

struct AppSettings;

// The island's modules, in declaration order. The pet module has its view but is never offered.
enum class NotchTab { assistant, pet, hotkeys, quickFiles, notes, history, gallery };

// The symbol of a tab's button.
std::string_view tabSymbol(NotchTab tab);
// The name of a tab in the interface language (the notch page's module cards show it; the island's
// tab buttons carry it for assistive tools).
std::string tabTitle(NotchTab tab);

// The offered tabs, in the fixed order assistant, hotkeys, quick files, notes, history, gallery,
// each present when its setting is on; never the pet.
std::vector<NotchTab> enabledModules(const AppSettings& settings);

inline constexpr std::size_t kMaxPrimaryModules = 4;
// The tabs left of the notch gap: the first four offered ones.
std::vector<NotchTab> primaryModules(const std::vector<NotchTab>& enabled);
// The tabs right of the gap, before the controls: the (at most two) offered ones after those.
std::vector<NotchTab> overflowModules(const std::vector<NotchTab>& enabled);

// The selection after the offered tabs changed: kept when still offered, else the first offered
// tab, else the assistant.
NotchTab repairedSelection(NotchTab selected, const std::vector<NotchTab>& enabled);

// What the settings decide of the island's look. Equal appearances draw the same island, so a
// settings change that leaves it equal redraws nothing.
struct NotchAppearance {
    DashboardThemeStyle style = DashboardThemeStyle::mist;
    double opacity = 0.9;  // clamped
    std::vector<NotchTab> modules;
    bool isEnglish = true;
    std::string backgroundFile;  // the stored picture's setting, trimmed

    friend bool operator==(const NotchAppearance&, const NotchAppearance&) = default;
};

// The look from the settings: an unknown theme is mist, the opacity clamped to 0.3 … 1.0, English
// unless the effective interface language is Simplified or Traditional Chinese.
NotchAppearance notchAppearance(const AppSettings& settings);

}  // namespace corvanta
