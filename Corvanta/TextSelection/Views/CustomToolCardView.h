#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace corvanta {

class DashboardSwitch;
class PillButton;
class TextSelectionToolCardState;
class TextSelectionToolboxEditorModel;

// The card's delete button: a painted symbol in `color` on a circle of white at 8 % opacity.
class ToolDeleteButton : public QAbstractButton {
    Q_OBJECT

public:
    ToolDeleteButton(QString symbolName, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    QColor color_;
};

// The editor of one custom tool: badge and name fields with the delete button, the definition with
// "Generate Definition", and the persona switch. Every edit is written through the editor's list;
// the card shows the tool as the list holds it and follows its changes.
class TextSelectionToolCard : public QWidget {
    Q_OBJECT

public:
    TextSelectionToolCard(TextSelectionToolboxEditorModel& editor, std::string toolID, QWidget* parent = nullptr);

    const std::string& toolID() const { return toolID_; }
    TextSelectionToolCardState* state() const { return state_; }
    QLineEdit* badgeField() const { return badgeField_; }
    QLineEdit* nameField() const { return nameField_; }
    QAbstractButton* deleteButton() const { return deleteButton_; }
    PillButton* generateButton() const { return generateButton_; }
    QPlainTextEdit* promptEditor() const { return promptEditor_; }
    QLabel* errorLine() const { return errorLine_; }
    DashboardSwitch* personaSwitch() const { return personaSwitch_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Puts the tool's current fields into the controls that differ (a control being typed in keeps
    // its cursor).
    void showTool();
    void showRequestState();

    QPointer<TextSelectionToolboxEditorModel> editor_;
    std::string toolID_;
    QPointer<TextSelectionToolCardState> state_;
    QLineEdit* badgeField_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QAbstractButton* deleteButton_ = nullptr;
    PillButton* generateButton_ = nullptr;
    QPlainTextEdit* promptEditor_ = nullptr;
    QLabel* errorLine_ = nullptr;
    DashboardSwitch* personaSwitch_ = nullptr;
    bool showing_ = false;
};

}  // namespace corvanta
