#include "Notch/NotchTabs.h"

#include <algorithm>

#include "Foundation/Text.h"
#include "Localization/UIText.h"
#include "Notch/NotchTheme.h"
#include "Storage/AppLanguage.h"
#include "Storage/AppSettings.h"

namespace corvanta {

std::string_view tabSymbol(NotchTab tab) {
    switch (tab) {
        case NotchTab::assistant: return "sparkles";
        case NotchTab::pet: return "pawprint";
        case NotchTab::hotkeys: return "command.square.fill";
        case NotchTab::quickFiles: return "folder.fill";
        case NotchTab::notes: return "note.text";
        case NotchTab::history: return "clock.arrow.circlepath";
        case NotchTab::gallery: return "photo.on.rectangle";
    }
    return "sparkles";
}

std::string tabTitle(NotchTab tab) {
    const AppLanguage language = uitext::currentLanguage();
    switch (tab) {
        case NotchTab::assistant: return uitext::resolve("AI Assistant", "AI 助手", language);
        case NotchTab::pet: return uitext::resolve("Pet", "宠物", language);
        case NotchTab::hotkeys: return uitext::resolve("Hotkey Switches", "快捷键开关", language);
        case NotchTab::quickFiles: return uitext::resolve("Quick Files", "快速文件", language);
        case NotchTab::notes: return uitext::notes();
        case NotchTab::history: return uitext::resolve("History", "历史", language);
        case NotchTab::gallery: return uitext::resolve("Gallery", "画廊", language);
    }
    return {};
}

std::vector<NotchTab> enabledModules(const AppSettings& settings) {
    std::vector<NotchTab> tabs;
    if (settings.notchAssistantEnabled) tabs.push_back(NotchTab::assistant);
    if (settings.notchHotkeysEnabled) tabs.push_back(NotchTab::hotkeys);
    if (settings.notchQuickFilesEnabled) tabs.push_back(NotchTab::quickFiles);
    if (settings.notchNotesEnabled) tabs.push_back(NotchTab::notes);
    if (settings.notchHistoryEnabled) tabs.push_back(NotchTab::history);
    if (settings.notchGalleryEnabled) tabs.push_back(NotchTab::gallery);
    return tabs;
}

std::vector<NotchTab> primaryModules(const std::vector<NotchTab>& enabled) {
    const std::size_t count = std::min(enabled.size(), kMaxPrimaryModules);
    return {enabled.begin(), enabled.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::vector<NotchTab> overflowModules(const std::vector<NotchTab>& enabled) {
    if (enabled.size() <= kMaxPrimaryModules) return {};
    const std::size_t end = std::min(enabled.size(), kMaxPrimaryModules + 2);
    return {enabled.begin() + static_cast<std::ptrdiff_t>(kMaxPrimaryModules),
            enabled.begin() + static_cast<std::ptrdiff_t>(end)};
}

NotchTab repairedSelection(NotchTab selected, const std::vector<NotchTab>& enabled) {
    if (std::find(enabled.begin(), enabled.end(), selected) != enabled.end()) return selected;
    return enabled.empty() ? NotchTab::assistant : enabled.front();
}

NotchAppearance notchAppearance(const AppSettings& settings) {
    return NotchAppearance{
        .style = dashboardThemeStyleFromRawValue(settings.dashboardThemeStyle).value_or(DashboardThemeStyle::mist),
        .opacity = NotchTheme::clampedPanelOpacity(settings.notchIslandOpacity),
        .modules = enabledModules(settings),
        .isEnglish = !isChinese(effectiveLanguageOrEnglish(settings)),
        .backgroundFile = text::trimmed(settings.notchBackgroundImagePath),
    };
}

}  // namespace corvanta
