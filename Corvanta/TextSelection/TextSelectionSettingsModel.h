#pragma once

#include <QObject>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Published.h"
#include "Input/HotkeyTarget.h"
#include "Input/HotkeyWrites.h"
#include "Storage/AppLanguage.h"
#include "Storage/TextSelectionConfig.h"

namespace corvanta {

class HotkeyManager;
class StorageManager;
class TextSelectionControl;
struct AppSettings;

// One entry of the translation menu: the identifier stored as the target and its name in the
// menu's locale.
struct TranslationLanguageOption {
    std::string id;
    std::string displayName;

    friend bool operator==(const TranslationLanguageOption&, const TranslationLanguageOption&) = default;
};

// The name of a translation target in `menuLocale`: the name of the whole identifier ("_" read as
// "-"), else that of its language code, else the identifier itself with "_" replaced by "-".
std::string translationLanguageName(std::string_view identifier, std::string_view menuLocale);

// Every identifier of translationLanguageIdentifiers() named in `menuLocale`, sorted by name with
// the locale's collation at secondary strength (letter case aside, accents counted). Builds the
// list anew on each call.
std::vector<TranslationLanguageOption> buildTranslationLanguageOptions(std::string_view menuLocale);

// The same list, built once per menu locale and kept for the process. Main thread only.
const std::vector<TranslationLanguageOption>& translationLanguageOptions(const std::string& menuLocale);

// The text-selection settings page: the toolbox switch (which also starts or stops the running
// toolbox), auto-copy, the panel's opacity, automatic closing and its delay, the translation
// target, the toolbox hotkey, the custom-tool count and the per-scenario tool switches. Every
// setter writes one settings field and saves at once. Main loop only.
class TextSelectionSettingsModel : public QObject {
    Q_OBJECT

public:
    static constexpr double minimumOpacity = 0.2;
    static constexpr double maximumOpacity = 1.0;
    static constexpr double minimumDismissSeconds = 1.0;
    static constexpr double maximumDismissSeconds = 20.0;
    static constexpr std::string_view systemTarget = "system";

    // `toolbox` may be null (the switch then only stores the setting).
    TextSelectionSettingsModel(std::shared_ptr<StorageManager> storage, HotkeyManager& hotkeys,
                               TextSelectionControl* toolbox, std::optional<HotkeyTarget> highlighted,
                               int maxCustomTools);

    const AppSettings& settings() const;
    // False only while the effective interface language is Simplified or Traditional Chinese.
    bool isEnglish() const;
    int maxCustomTools() const { return maxCustomTools_; }

    // ---- Switches and sliders ----
    void setEnabled(bool enabled);  // then starts or stops the toolbox
    void setAutoCopyEnabled(bool enabled);
    void setPanelOpacity(double opacity);  // clamped to 0.2 … 1.0
    void setAutoDismissEnabled(bool enabled);
    void setAutoDismissSeconds(double seconds);  // clamped to 1 … 20
    // "60%" for 0.6.
    static std::string opacityText(double opacity);
    // The delay rounded half away from zero, then "s" (English) or "秒".
    static std::string dismissSecondsText(double seconds, bool isEnglish);

    // ---- Translation ----
    // With followSystemLanguage the system's language, else the locale of the chosen language.
    std::string menuLocale() const;
    const std::vector<TranslationLanguageOption>& translationOptions() const;
    // "System Language - <name of the system's language>", the first entry of the menu.
    static std::string systemLanguageLabel();
    // The menu's label: the system entry for an empty or "system" target, else the target's name.
    std::string translateTargetLabel() const;
    void setTranslateTarget(const std::string& target);

    // ---- Hotkey ----
    HotkeyConfig hotkey() const { return writes_.chord(HotkeyTarget::textSelectionToggle); }
    bool hotkeyEnabled() const { return writes_.isEnabled(HotkeyTarget::textSelectionToggle); }
    void setHotkey(const HotkeyConfig& chord) { writes_.setChord(HotkeyTarget::textSelectionToggle, chord); }
    void setHotkeyEnabled(bool enabled) { writes_.setEnabled(HotkeyTarget::textSelectionToggle, enabled); }
    bool isHotkeyHighlighted() const { return isHighlightedRow(highlighted_, HotkeyTarget::textSelectionToggle); }
    // Dimmed while the global hotkeys are paused, yet still editable.
    double hotkeySectionOpacity() const;

    // ---- Tools ----
    // "3/9": the stored custom tools and the most allowed.
    std::string customToolCountText() const;
    // The scenario's stored configurations, or (none stored) a new one: the scenario's default
    // built-in tools, and every custom tool in list order. A new one keeps its id for the page's
    // life, so what the page shows and what a click then stores name the same configuration.
    TextSelectionSystemToolConfig systemTools(TextSelectionScenario scenario) const;
    TextSelectionCustomToolConfig customToolConfig(TextSelectionScenario scenario) const;
    // Store one scenario's configuration in place of its first stored one (or appended), the list
    // normalised, then save.
    void setSystemTools(const TextSelectionSystemToolConfig& config);
    void setCustomToolConfig(const TextSelectionCustomToolConfig& config);
    // A chip's click: switches one tool in one scenario; the enabled list keeps the order of the
    // tool list (or of the scenario's offered actions) and drops whatever names none of them.
    void toggleCustomTool(TextSelectionScenario scenario, const std::string& toolId);
    void toggleSystemTool(TextSelectionScenario scenario, TextSelectionPresetAction action);
    bool isCustomToolEnabled(TextSelectionScenario scenario, const std::string& toolId) const;
    bool isSystemToolEnabled(TextSelectionScenario scenario, TextSelectionPresetAction action) const;
    // A chip's title: the trimmed title, or "New Tool" / "新工具" when blank.
    static std::string customToolChipTitle(const TextSelectionToolboxItem& tool, bool isEnglish);

    // When the page is shown: the stored custom-tool and built-in configurations brought to one per
    // scenario; each list is stored and saved only when normalising changed it.
    void normalizeStoredConfigs();

signals:
    // A settings publish: bound controls update in place.
    void changed();

private:
    // The translation menu's label, named for the settings it was named for.
    struct TargetLabel {
        std::string target;
        bool followSystemLanguage = false;
        std::string appLanguage;
        AppLanguage interfaceLanguage{};
        std::string label;
    };

    std::shared_ptr<StorageManager> storage_;
    TextSelectionControl* toolbox_;
    std::optional<HotkeyTarget> highlighted_;
    int maxCustomTools_;
    HotkeyWrites writes_;
    // The ids of the configurations not stored yet, by scenario: made once.
    std::array<std::string, kAllTextSelectionScenarios.size()> unstoredSystemIds_;
    std::array<std::string, kAllTextSelectionScenarios.size()> unstoredCustomIds_;
    // Language names are looked up only when the target or the languages changed.
    mutable std::optional<TargetLabel> targetLabel_;
    Subscription subscription_;
};

}  // namespace corvanta
