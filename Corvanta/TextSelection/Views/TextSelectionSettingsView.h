#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Dashboard/DashboardContext.h"
#include "Input/HotkeyTarget.h"
#include "Kit/Views/PillButton.h"
#include "TextSelection/TextSelectionSettingsModel.h"

class QMenu;

namespace corvanta {

class AdaptiveGridLayout;
class DimmableSection;
class HotkeyCardRow;
class LanguageMenuButton;
class SettingCardSlider;
class SettingCardToggle;
class ShrinkingLabel;

// A tool's switch in a scenario section: an optional badge, then the title on one line (cut at its
// end), in a capsule that is filled with the accent and bright while on, and faint while off.
class ToolChip : public QAbstractButton {
    Q_OBJECT

public:
    ToolChip(QString title, std::optional<QString> symbol, QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    // What the chip belongs to (its scenario), read by assistive tools after its title, since the
    // same tool is offered in several scenarios: "Reply (Email)".
    void setContext(const QString& context);
    std::optional<QString> symbol() const { return symbol_; }
    // On or off is its checked state, which follows the model only (a click asks the model to
    // toggle the tool); assistive tools read it as a check box and hear each change.
    bool isOn() const { return isChecked(); }
    void setOn(bool on);
    // Drawn at full opacity while on, 0.55 while off.
    double drawnOpacity() const { return isOn() ? 1.0 : 0.55; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click leaves the state as it is: the model's answer sets it.
    void nextCheckState() override {}

private:
    QString spokenName() const;

    QString title_;
    QString context_;
    std::optional<QString> symbol_;
};

// One scenario's card: its name, then the chips of the custom tools (in list order) and of the
// built-in tools it offers, each block only when it has chips. A click toggles the tool through the
// page model; the chips are redrawn from the settings.
class TextSelectionScenarioSection : public QWidget {
    Q_OBJECT

public:
    TextSelectionScenarioSection(TextSelectionSettingsModel& model, TextSelectionScenario scenario,
                                 QWidget* parent = nullptr);

    TextSelectionScenario scenario() const { return scenario_; }
    const std::vector<ToolChip*>& customChips() const { return customChips_; }
    const std::vector<ToolChip*>& systemChips() const { return systemChips_; }
    QWidget* customBlock() const { return customBlock_; }
    QWidget* systemBlock() const { return systemBlock_; }
    void refresh();

private:
    void rebuildCustomChips();

    TextSelectionSettingsModel& model_;
    TextSelectionScenario scenario_;
    ShrinkingLabel* header_ = nullptr;
    QWidget* customBlock_ = nullptr;
    AdaptiveGridLayout* customGrid_ = nullptr;
    QWidget* systemBlock_ = nullptr;
    std::vector<ToolChip*> customChips_;
    std::vector<ToolChip*> systemChips_;
    // What the custom chips were built from: id, title, badge of each tool.
    std::vector<TextSelectionToolboxItem> builtTools_;
    bool builtEnglish_ = true;
};

// The text-selection settings page: the toolbox switch and auto-copy, the panel's opacity, closing
// after inactivity, the translation target, the toolbox hotkey, the custom-tool manager card and
// one section per scenario. Updates in place; brings the stored tool configurations in order each
// time it is shown.
class TextSelectionSettingsView : public QWidget {
    Q_OBJECT

public:
    TextSelectionSettingsView(const DashboardContext& context, std::optional<HotkeyTarget> highlighted,
                              int maxCustomTools, QWidget* parent = nullptr);
    ~TextSelectionSettingsView() override;

    TextSelectionSettingsModel& model() { return *model_; }
    SettingCardToggle* enableCard() const { return enable_; }
    SettingCardToggle* autoCopyCard() const { return autoCopy_; }
    SettingCardSlider* opacitySlider() const { return opacity_; }
    SettingCardToggle* autoDismissCard() const { return autoDismiss_; }
    SettingCardSlider* delaySlider() const { return delay_; }
    LanguageMenuButton* translationButton() const { return translation_; }
    QMenu* translationMenu() const { return translationMenu_; }
    HotkeyCardRow* hotkeyRow() const { return hotkeyRow_; }
    DimmableSection* hotkeySection() const { return hotkeySection_; }
    ShrinkingLabel* customToolCount() const { return count_; }
    QAbstractButton* manageButton() const { return manage_; }
    const std::vector<TextSelectionScenarioSection*>& sections() const { return sections_; }

    // Fills the translation menu for the current menu locale (done before it opens).
    void fillTranslationMenu();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    std::unique_ptr<TextSelectionSettingsModel> model_;
    std::function<void()> openToolManager_;
    SettingCardToggle* enable_ = nullptr;
    SettingCardToggle* autoCopy_ = nullptr;
    SettingCardSlider* opacity_ = nullptr;
    SettingCardToggle* autoDismiss_ = nullptr;
    SettingCardSlider* delay_ = nullptr;
    LanguageMenuButton* translation_ = nullptr;
    QMenu* translationMenu_ = nullptr;
    HotkeyCardRow* hotkeyRow_ = nullptr;
    DimmableSection* hotkeySection_ = nullptr;
    ShrinkingLabel* count_ = nullptr;
    PillButton* manage_ = nullptr;
    std::vector<TextSelectionScenarioSection*> sections_;
};

}  // namespace corvanta
