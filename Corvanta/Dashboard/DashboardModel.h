#pragma once

#include <QObject>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Published.h"
#include "Input/HotkeyTarget.h"
#include "Kit/LookWatch.h"
#include "Providers/PollinationsModel.h"
#include "Storage/AppLanguage.h"

namespace corvanta {

class PollinationsService;
class StorageManager;
struct AppSettings;

// The dashboard's tabs. desktopPet has neither a sidebar item nor a page; profile is the item at the
// foot of the sidebar.
enum class DashboardTab {
    notchIsland,
    desktopPet,
    settings,
    textSelection,
    textInput,
    hotkeys,
    immersive,
    shadow,
    voiceInput,
    voiceDictation,
    providers,
    history,
    profile,
};

inline constexpr std::array<DashboardTab, 13> kAllDashboardTabs = {
    DashboardTab::notchIsland, DashboardTab::desktopPet,     DashboardTab::settings,  DashboardTab::textSelection,
    DashboardTab::textInput,   DashboardTab::hotkeys,        DashboardTab::immersive, DashboardTab::shadow,
    DashboardTab::voiceInput,  DashboardTab::voiceDictation, DashboardTab::providers, DashboardTab::history,
    DashboardTab::profile};

// One tab item of the sidebar: its tab, symbol and group (1 … 5, top to bottom).
struct SidebarEntry {
    DashboardTab tab;
    std::string_view symbol;
    int group;
};

// The sidebar's tab items from top to bottom (the profile item is not among them).
const std::array<SidebarEntry, 11>& sidebarEntries();

// The title of a tab in the current interface language: the sidebar's titles, "Profile" for the
// profile item, empty for desktopPet.
std::string dashboardTabTitle(DashboardTab tab);

// The titles the sidebar resolves itself rather than through an interface-text accessor.
std::string providersTitle(AppLanguage language);
std::string historyTitle(AppLanguage language);
// The workspace agent's name (the sidebar's "Vodiro" item and the help text).
std::string agentName(AppLanguage language);

// A language's name written in that language, as the language menu shows it.
std::string_view languageMenuName(AppLanguage language);

// The dashboard's own state and its two settings bindings. It observes the settings record: a
// change of the stored look bumps the theme revision (the views rebuild), a change of the
// effective interface language asks for a rebuild too, any other publish is reported for in-place
// updates. Main thread only.
class DashboardModel : public QObject {
    Q_OBJECT

public:
    // `gateway` may be null (nothing is reordered then).
    DashboardModel(std::shared_ptr<StorageManager> storage, PollinationsService* gateway, DashboardTab initialTab,
                   QObject* parent = nullptr);

    const AppSettings& settings() const;
    StorageManager& storage() const { return *storage_; }

    DashboardTab selection() const { return selection_; }
    void select(DashboardTab tab);
    // Handed to the pages with hotkey rows; nothing in the dashboard changes it.
    std::optional<HotkeyTarget> highlightedHotkey() const { return highlightedHotkey_; }
    bool showingHelp() const { return showingHelp_; }
    void setShowingHelp(bool showing);
    int themeRevision() const { return themeRevision_; }

    // True unless the effective interface language is Chinese (undeterminable counts as English).
    bool isEnglish() const;

    // The stored language, en for a code that is none of the six.
    AppLanguage languageSelection() const;
    // Stops following the system, stores the language's code and saves.
    void setLanguageSelection(AppLanguage language);
    // Follows the system again (the stored code stays) and saves.
    void useSystemLanguage();
    // The language menu's label: the system language's own name while following it, else the
    // stored language's name ("English" for an unknown code).
    std::string currentLanguageLabel() const;

    // quality only for exactly "quality".
    VisionModelPreference modelPreference() const;
    // Stores the preference, saves, and has the gateway rebuild its model order at once.
    void setModelPreference(VisionModelPreference preference);

    // When the dashboard is shown: applies the stored look; desktopPet moves to notchIsland.
    void handleAppear();
    // Applies the stored look and bumps the theme revision.
    void handleThemeChange();

signals:
    void selectionChanged();
    void showingHelpChanged();
    void themeRevisionChanged();
    // The effective interface language changed: every text must be built again.
    void interfaceLanguageChanged();
    // Any other settings publish; bound controls update in place.
    void settingsPublished();

private:
    void observe(const AppSettings& settings);

    std::shared_ptr<StorageManager> storage_;
    PollinationsService* gateway_;
    DashboardTab selection_;
    std::optional<HotkeyTarget> highlightedHotkey_;
    bool showingHelp_ = false;
    int themeRevision_ = 0;
    LookWatch lookWatch_;
    Subscription subscription_;
};

}  // namespace corvanta
