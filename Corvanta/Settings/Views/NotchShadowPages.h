#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "Dashboard/DashboardContext.h"
#include "Kit/DashboardTheme.h"
#include "Settings/NotchShadowPagesModel.h"

class QAbstractButton;

namespace corvanta {

class AdaptiveGridLayout;
class DimmableSection;
class IconPillButton;
class SettingCardSlider;
class SettingCardToggle;
class ShrinkingLabel;
class Spinner;
class WrappedLabel;

// The notch island page: master switch, modules, notes sync with the access check, appearance,
// opacity and background. Sections that need the island (or its notes module) dim while off.
class NotchIslandPageView : public QWidget {
    Q_OBJECT

public:
    NotchIslandPageView(const DashboardContext& context, QWidget* parent = nullptr);
    ~NotchIslandPageView() override;

    NotchIslandPageModel& model() { return *model_; }
    SettingCardToggle* masterSwitch() const { return master_; }
    const std::vector<SettingCardToggle*>& moduleCards() const { return modules_; }
    AdaptiveGridLayout* moduleGrid() const { return moduleGrid_; }
    // Modules, notes, appearance, opacity, background, in page order.
    const std::vector<DimmableSection*>& sections() const { return sections_; }
    QAbstractButton* requestAccessButton() const { return requestAccess_; }
    ShrinkingLabel* statusBadge() const { return badge_; }
    WrappedLabel* permissionMessage() const { return message_; }
    QAbstractButton* restoreBackgroundButton() const { return restoreBackground_; }
    QFileDialog* imagePicker() const { return picker_; }

private:
    void refresh();
    // The notes access badge's background: its colour in the current look, at 0.2.
    void applyBadgeBackground();
    void pickBackground();

    std::shared_ptr<NotchIslandPageModel> model_;
    SettingCardToggle* master_ = nullptr;
    std::vector<SettingCardToggle*> modules_;
    AdaptiveGridLayout* moduleGrid_ = nullptr;
    std::vector<DimmableSection*> sections_;
    SettingCardToggle* autoSync_ = nullptr;
    QAbstractButton* requestAccess_ = nullptr;
    Spinner* spinner_ = nullptr;
    ShrinkingLabel* badge_ = nullptr;
    // The look's colour of the notes access badge (its text, and its background at 0.2).
    QColor DashboardThemePalette::*badgeColor_ = &DashboardThemePalette::textMuted;
    WrappedLabel* message_ = nullptr;
    ShrinkingLabel* themeName_ = nullptr;
    SettingCardSlider* opacity_ = nullptr;
    QAbstractButton* restoreBackground_ = nullptr;
    ShrinkingLabel* backgroundState_ = nullptr;
    QPointer<QFileDialog> picker_;
};

// The Vodiro page: header, the workspace card (choose, reset, the access alert) and the ten
// tool-group switches.
class ShadowPageView : public QWidget {
    Q_OBJECT

public:
    ShadowPageView(const DashboardContext& context, QWidget* parent = nullptr);
    ~ShadowPageView() override;

    ShadowPageModel& model() { return *model_; }
    WrappedLabel* workspaceLabel() const { return workspace_; }
    QAbstractButton* chooseButton() const { return choose_; }
    QAbstractButton* resetButton() const { return reset_; }
    const std::vector<SettingCardToggle*>& featureCards() const { return cards_; }
    AdaptiveGridLayout* featureGrid() const { return grid_; }
    QFileDialog* folderPicker() const { return picker_; }
    QMessageBox* alert() const { return alert_; }

private:
    void refresh();

    std::shared_ptr<ShadowPageModel> model_;
    WrappedLabel* workspace_ = nullptr;
    QAbstractButton* choose_ = nullptr;
    QAbstractButton* reset_ = nullptr;
    std::vector<SettingCardToggle*> cards_;
    AdaptiveGridLayout* grid_ = nullptr;
    QPointer<QFileDialog> picker_;
    QPointer<QMessageBox> alert_;
};

}  // namespace corvanta
