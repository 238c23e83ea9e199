#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include "Storage/CloneRole.h"

namespace corvanta {

class PillButton;
class RoleManagerModel;

// The 520 × 520 editor of one persona: name, persona profile and language style, edited into the
// role manager's drafts; Save and Cancel go to the manager, which closes the editor.
class CloneRoleEditorSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSide = 520;

    CloneRoleEditorSheet(RoleManagerModel& model, CloneRole role, bool isEnglish, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* personaEditor() const { return persona_; }
    QPlainTextEdit* styleEditor() const { return style_; }
    QAbstractButton* saveButton() const;
    QAbstractButton* cancelButton() const { return cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pushDrafts();

    RoleManagerModel& model_;
    CloneRole role_;
    QLineEdit* name_;
    QPlainTextEdit* persona_;
    QPlainTextEdit* style_;
    PillButton* save_;
    QAbstractButton* cancel_;
};

}  // namespace corvanta
