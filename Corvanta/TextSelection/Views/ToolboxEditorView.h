#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <vector>

#include "TextSelection/CustomToolEditor.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace corvanta {

class PillButton;
class TextSelectionToolCard;

// One entry of the tool list: the round badge, the title over the subtitle (the accent colour when
// the tool has no definition yet), and a chevron on the selected entry. A click selects the tool.
class TextSelectionToolListRowView : public QAbstractButton {
    Q_OBJECT

public:
    explicit TextSelectionToolListRowView(TextSelectionToolListRow row, QWidget* parent = nullptr);

    const TextSelectionToolListRow& row() const { return row_; }
    void setRow(TextSelectionToolListRow row);
    // Where the badge circle is drawn.
    QRectF badgeRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextSelectionToolListRow row_;
};

// What the editor pane shows while no tool is selected.
class TextSelectionToolEmptyEditor : public QWidget {
    Q_OBJECT

public:
    explicit TextSelectionToolEmptyEditor(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The custom-tool list editor: the list pane (count, add field and button, the rows) and the editor
// pane (the selected tool's card, or the empty editor). The panes stand side by side while the
// editor is at least kSideBySideWidth wide, else the list stands above the card.
class TextSelectionToolboxEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr int kListMinimumWidth = 220;
    static constexpr int kListIdealWidth = 260;
    static constexpr int kListMaximumWidth = 320;
    static constexpr int kEditorMinimumWidth = 320;
    static constexpr int kPaneSpacing = 16;
    static constexpr int kSideBySideWidth = kListMinimumWidth + kPaneSpacing + kEditorMinimumWidth;

    // An editor with a model of its own.
    TextSelectionToolboxEditor(CustomToolList list, bool isEnglish, ToolPromptGenerator generatePrompt,
                               MainLoop& loop, std::size_t maxTools, QWidget* parent = nullptr);
    // An editor showing a model that its host keeps (and that outlives the editor), so that the
    // selection, the add field and the cards' requests survive a rebuild of the view.
    explicit TextSelectionToolboxEditor(TextSelectionToolboxEditorModel& model, QWidget* parent = nullptr);

    TextSelectionToolboxEditorModel& model() { return *model_; }
    bool isSideBySide() const { return sideBySide_; }
    QWidget* listPane() const;
    QWidget* editorPane() const { return editorPane_; }
    QLabel* countLabel() const { return countLabel_; }
    QLineEdit* addField() const { return addField_; }
    PillButton* addButton() const { return addButton_; }
    const std::vector<TextSelectionToolListRowView*>& rowViews() const { return rowViews_; }
    // The texts shown in the list while it is empty; null otherwise.
    QWidget* emptyListNotice() const { return emptyListNotice_; }
    // The selected tool's card, or null while the empty editor shows.
    TextSelectionToolCard* card() const { return card_; }
    TextSelectionToolEmptyEditor* emptyEditor() const { return emptyEditor_; }

    // As narrow as the stacked panes allow, so that a narrowing host makes the panes stack.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showList();
    void showEditor();
    void showAddState();
    void arrange(int width);

    TextSelectionToolboxEditorModel* model_;
    QBoxLayout* panes_ = nullptr;
    QWidget* listPane_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLineEdit* addField_ = nullptr;
    PillButton* addButton_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<TextSelectionToolListRowView*> rowViews_;
    QPointer<QWidget> emptyListNotice_;
    QWidget* editorPane_ = nullptr;
    QPointer<TextSelectionToolCard> card_;
    QPointer<TextSelectionToolEmptyEditor> emptyEditor_;
    bool sideBySide_ = false;
};

}  // namespace corvanta
