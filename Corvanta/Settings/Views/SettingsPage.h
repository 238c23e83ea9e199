#pragma once

#include <QAbstractButton>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "Dashboard/DashboardContext.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/PageScaffold.h"
#include "Settings/InputHudEditorModel.h"
#include "Settings/SettingsPageModel.h"

class QBoxLayout;
class QLineEdit;

namespace corvanta {

class AdaptiveGridLayout;
class IconPillButton;
class InputHudPreviewBar;
class LabeledField;
class LabeledMultilineField;
class LabeledSecureField;
class PermissionCard;
class PermissionsGuideCard;
class SegmentedControl;
class SettingCardToggle;

class ShrinkingLabel;
class Spinner;
class ThemeSwatchCard;
class ValueSlider;
class WrappedLabel;

// A colour well: the colour on a rounded swatch; a click opens the colour picker (with alpha).
class ColorWell : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColorWell(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    // The well, 44 × 26, and the focus ring's room round it.
    QSize sizeHint() const override { return QSize(44 + 2 * kRingRoom, 26 + 2 * kRingRoom); }
    static constexpr int kRingRoom = kFocusRingWidth;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// The input HUD card: the editor column (colours, opacity, size, background, labels) and the live
// preview, side by side where both fit, else the preview below.
class InputHudCardView : public QWidget {
    Q_OBJECT

public:
    static constexpr int previewWidth = 320;
    static constexpr int previewHeight = 100;

    InputHudCardView(std::shared_ptr<InputHudEditorModel> model, std::shared_ptr<StorageManager> storage,
                     QWidget* parent = nullptr);
    ~InputHudCardView() override;

    bool isStacked() const;
    // The narrowest card that still shows the two side by side.
    int sideBySideWidth() const;
    ColorWell* colorWell(InputHudEditorModel::ColorField field) const;
    ValueSlider* opacitySlider() const { return opacity_; }
    ValueSlider* scaleSlider() const { return scale_; }
    QAbstractButton* uploadButton() const { return upload_; }
    QAbstractButton* generateButton() const { return generate_; }
    QAbstractButton* removeButton() const { return remove_; }
    QAbstractButton* resetButton() const { return reset_; }
    QAbstractButton* editLabelsButton() const { return editLabels_; }
    WrappedLabel* statusLabel() const { return status_; }
    InputHudPreviewBar* preview() const { return preview_; }
    QColorDialog* colorPicker() const { return colorPicker_; }

    void refresh();

signals:
    void pickBackgroundRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void pickColor(InputHudEditorModel::ColorField field);

    std::shared_ptr<InputHudEditorModel> model_;
    QBoxLayout* arrangement_ = nullptr;
    QWidget* controls_ = nullptr;
    std::map<InputHudEditorModel::ColorField, ColorWell*> wells_;
    ValueSlider* opacity_ = nullptr;
    ShrinkingLabel* opacityText_ = nullptr;
    ValueSlider* scale_ = nullptr;
    ShrinkingLabel* scaleText_ = nullptr;
    QAbstractButton* upload_ = nullptr;
    QAbstractButton* generate_ = nullptr;
    QAbstractButton* remove_ = nullptr;
    QAbstractButton* reset_ = nullptr;
    QAbstractButton* editLabels_ = nullptr;
    ShrinkingLabel* backgroundState_ = nullptr;
    WrappedLabel* status_ = nullptr;
    InputHudPreviewBar* preview_ = nullptr;
    QPointer<QColorDialog> colorPicker_;
};

// The general settings page. Built once per tab show; every publish updates it in place.
class SettingsPageView : public QWidget {
    Q_OBJECT

public:
    static constexpr int labelSheetWidth = 680;
    static constexpr int generatorSheetWidth = 420;

    SettingsPageView(const DashboardContext& context, QWidget* parent = nullptr);
    ~SettingsPageView() override;

    SettingsPageModel& model() { return *model_; }
    InputHudEditorModel& hudModel() { return *hud_; }

    // The page's blocks from top to bottom as currently shown (object names: "permissions",
    // "theme", "features", "inputHud", "storage", "mcp", "permissionsGroup").
    std::vector<QWidget*> visibleBlocks() const;
    AdaptiveGridLayout* themeGrid() const { return themeGrid_; }
    const std::vector<ThemeSwatchCard*>& swatches() const { return swatches_; }
    const std::vector<SettingCardToggle*>& featureCards() const { return features_; }
    InputHudCardView* hudCard() const { return hudCard_; }
    SettingCardToggle* mcpSwitch() const { return mcpSwitch_; }
    QWidget* mcpFields() const { return mcpFields_; }
    LabeledMultilineField* mcpServers() const { return servers_; }
    LabeledSecureField* mcpToken() const { return token_; }
    WrappedLabel* mcpWarning() const { return warning_; }
    QAbstractButton* clearReportsButton() const { return clearReports_; }
    QAbstractButton* clearChatButton() const { return clearChat_; }
    PermissionsGuideCard* guide() const { return guide_; }
    const std::vector<PermissionCard*>& permissionCards() const { return permissionCards_; }
    QAbstractButton* permissionsDisclosure() const { return disclosure_; }
    SheetOverlay* labelSheet() const { return labelSheet_; }
    SheetOverlay* generatorSheet() const { return generatorSheet_; }
    QLineEdit* generatorPrompt() const { return generatorPrompt_; }
    QMessageBox* deletionQuestion() const { return deletionQuestion_; }
    QFileDialog* imagePicker() const { return picker_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildPermissionRows(QWidget* parent);
    QWidget* buildTheme(QWidget* parent);
    QWidget* buildFeatures(QWidget* parent);
    QWidget* buildStorage(QWidget* parent);
    QWidget* buildMcp(QWidget* parent);
    QWidget* buildPermissionsGroup(QWidget* parent);
    void refresh();
    void refreshSheets();
    void openLabelSheet();
    void openGeneratorSheet();
    void pickImage(bool symbol);
    void askDeletion();

    DashboardContext context_;
    std::shared_ptr<SettingsPageModel> model_;
    std::shared_ptr<InputHudEditorModel> hud_;
    bool appeared_ = false;

    QWidget* topBlock_ = nullptr;
    QWidget* topRowsHost_ = nullptr;
    QWidget* bottomGroup_ = nullptr;
    QWidget* bottomRowsHost_ = nullptr;
    QWidget* permissionRows_ = nullptr;
    QAbstractButton* disclosure_ = nullptr;
    bool disclosureOpen_ = false;
    PermissionsGuideCard* guide_ = nullptr;
    std::vector<PermissionCard*> permissionCards_;
    std::vector<QWidget*> blocks_;

    AdaptiveGridLayout* themeGrid_ = nullptr;
    std::vector<ThemeSwatchCard*> swatches_;
    std::vector<SettingCardToggle*> features_;
    std::vector<bool AppSettings::*> featureFlags_;
    InputHudCardView* hudCard_ = nullptr;
    SettingCardToggle* mcpSwitch_ = nullptr;
    QWidget* mcpFields_ = nullptr;
    LabeledMultilineField* servers_ = nullptr;
    LabeledSecureField* token_ = nullptr;
    WrappedLabel* warning_ = nullptr;
    QAbstractButton* clearReports_ = nullptr;
    QAbstractButton* clearChat_ = nullptr;

    QPointer<SheetOverlay> labelSheet_;
    std::map<InputHudTextKey, LabeledField*> labelFields_;
    SegmentedControl* symbolMode_ = nullptr;
    LabeledField* symbolText_ = nullptr;
    QWidget* symbolImageRow_ = nullptr;
    QAbstractButton* removeSymbol_ = nullptr;
    WrappedLabel* symbolStatus_ = nullptr;
    QPointer<SheetOverlay> generatorSheet_;
    QLineEdit* generatorPrompt_ = nullptr;
    QAbstractButton* generateButton_ = nullptr;
    Spinner* generatorSpinner_ = nullptr;
    QPointer<QMessageBox> deletionQuestion_;
    QPointer<QFileDialog> picker_;
};

}  // namespace corvanta
