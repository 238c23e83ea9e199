#pragma once

#include <QLabel>
#include <QWidget>

#include <memory>
#include <vector>

#include "Foundation/Published.h"
#include "Learning/PersonaCreation.h"

namespace corvanta {

class LabeledField;
class LabeledMultilineField;
class PillButton;
class SegmentedControl;
class Spinner;
class SymbolButton;
class ViewThatFits;

// The sheet that creates a persona: cloned from a link or a local file, or written by hand. It
// paints the create model and forwards input; closeRequested() asks the presenter to close it
// (its close button, or a finished creation).
class CreateRoleSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHorizontalInset = 56;
    static constexpr int kBottomInset = 28;
    static constexpr int kOuterInset = 28;
    static constexpr QSize kIdealSize{560, 520};
    static constexpr QSize kMaximumSize{640, 620};

    explicit CreateRoleSheet(std::shared_ptr<CreateRoleModel> model, QWidget* parent = nullptr);

    CreateRoleModel& model() const { return *model_; }
    SegmentedControl* modePicker() const { return picker_; }
    LabeledField* linkField() const { return link_; }
    LabeledField* nameField() const { return name_; }
    LabeledMultilineField* personaField() const { return persona_; }
    LabeledMultilineField* styleField() const { return style_; }
    // The buttons of the shown action row (wide or narrow).
    PillButton* linkButton() const;
    PillButton* fileButton() const;
    PillButton* addButton() const { return add_; }
    SymbolButton* closeButton() const { return close_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* errorLabel() const { return error_; }
    bool showsSpinner() const;
    QWidget* panel() const { return panel_; }
    // Opens the persona file picker (a non-static dialog, opened with open()).
    void openFilePicker();

signals:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ActionRow {
        PillButton* link = nullptr;
        PillButton* file = nullptr;
        Spinner* spinner = nullptr;
    };
    QWidget* buildActionRow(bool wide, ActionRow& row);
    void render(const CreateRoleState& state);

    std::shared_ptr<CreateRoleModel> model_;
    QWidget* panel_ = nullptr;
    SegmentedControl* picker_ = nullptr;
    QWidget* cloneFields_ = nullptr;
    QWidget* customFields_ = nullptr;
    LabeledField* link_ = nullptr;
    ViewThatFits* actions_ = nullptr;
    ActionRow wideRow_;
    ActionRow narrowRow_;
    LabeledField* name_ = nullptr;
    LabeledMultilineField* persona_ = nullptr;
    LabeledMultilineField* style_ = nullptr;
    PillButton* add_ = nullptr;
    SymbolButton* close_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* error_ = nullptr;
    bool closeAsked_ = false;
    Subscription subscription_;
};

}  // namespace corvanta
