#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "Dashboard/DashboardContext.h"
#include "Foundation/Published.h"
#include "Learning/PersonaCreation.h"

class QLabel;
class QVBoxLayout;

namespace corvanta {

class GlassPanel;
class PillButton;
class ShrinkingLabel;
class SymbolButton;
class ViewThatFits;

// One persona of the role manager's list: its name, the "Active" tag, and the activate, edit and
// delete buttons, on the field glass.
class RoleRow : public QWidget {
    Q_OBJECT

public:
    RoleRow(const CloneRole& role, bool isActive, bool isEnglish, QWidget* parent = nullptr);

    const std::string& roleId() const { return id_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* activeTag() const { return tag_; }
    SymbolButton* activateButton() const { return activate_; }
    SymbolButton* editButton() const { return edit_; }
    SymbolButton* deleteButton() const { return delete_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string id_;
    QLabel* name_;
    QLabel* tag_ = nullptr;
    SymbolButton* activate_;
    SymbolButton* edit_;
    SymbolButton* delete_;
};

// The persona manager: every persona with activate, edit and delete, and the entry to the create
// sheet. The list follows the settings; the editor and create sheets open as its child dialogs.
// closeRequested() asks the presenter to close it.
class CloneRoleManagerSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanelInnerInset = 24;
    static constexpr QSize kIdealSize{620, 620};
    static constexpr QSize kMaximumSize{720, 720};

    explicit CloneRoleManagerSheet(DashboardContext context, QWidget* parent = nullptr);
    ~CloneRoleManagerSheet() override;

    RoleManagerModel& model() { return model_; }
    GlassPanel* panel() const { return panel_; }
    ViewThatFits* headerButtons() const { return headerButtons_; }
    // The create button of the shown header candidate.
    PillButton* createButton() const;
    SymbolButton* closeButton() const;
    const std::vector<RoleRow*>& rows() const { return rows_; }
    QLabel* emptyLabel() const { return empty_; }
    QDialog* editorDialog() const { return editor_; }
    QDialog* createDialog() const { return create_; }

    // Where the glass panel's surface goes in a sheet of `size`: 48 from the left, 24 from the
    // other edges.
    static QRect panelSurface(QSize size);

signals:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeaderCandidate(bool wide);
    void showRoles();
    void showState(const RoleManagerState& state);
    bool isEnglish() const;

    DashboardContext context_;
    RoleManagerModel model_;
    bool appeared_ = false;
    GlassPanel* panel_ = nullptr;
    ViewThatFits* headerButtons_ = nullptr;
    std::vector<PillButton*> createButtons_;
    std::vector<SymbolButton*> closeButtons_;
    QWidget* list_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QWidget* rowsHolder_ = nullptr;
    std::vector<RoleRow*> rows_;
    QLabel* empty_ = nullptr;
    QPointer<QDialog> editor_;
    QPointer<QDialog> create_;
    Subscription settings_;
    Subscription state_;
};

}  // namespace corvanta
