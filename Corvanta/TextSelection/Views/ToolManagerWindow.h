#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>

#include "TextSelection/CustomToolEditor.h"
#include "TextSelection/ToolManagerModel.h"

class QLabel;

namespace corvanta {

class StarfieldBackground;
class StorageManager;
class TextSelectionToolboxEditor;

// What the tool-manager window needs: the settings store, the loop its requests finish on, and the
// definition generator (the AI service, off the loop).
struct TextSelectionToolManagerContext {
    std::shared_ptr<StorageManager> storage;
    MainLoop* loop = nullptr;
    ToolPromptGenerator generatePrompt;
};

// The window's content: the dashboard background, and on a glass panel the title, the count and
// the custom-tool editor bound to the stored tools. A change of the dashboard look rebuilds the
// content in the new colours.
class TextSelectionToolManagerView : public QWidget {
    Q_OBJECT

public:
    explicit TextSelectionToolManagerView(TextSelectionToolManagerContext context, QWidget* parent = nullptr);
    ~TextSelectionToolManagerView() override;

    TextSelectionToolManagerModel& model() { return *model_; }
    TextSelectionToolboxEditor* editor() const { return editor_; }
    QLabel* countLabel() const { return countLabel_; }
    StarfieldBackground* background() const { return background_; }
    // Writes the tool edits still waiting for the typing to pause.
    void writePendingEdits();

protected:
    void showEvent(QShowEvent* event) override;
    // Closed or hidden: the edits typed last are written at once.
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();

    TextSelectionToolManagerContext context_;
    std::unique_ptr<TextSelectionToolManagerModel> model_;
    // The editor's state (selection, add field, the cards' requests) is kept across a change of
    // the look; a change of the interface language starts it afresh in the new language.
    std::unique_ptr<TextSelectionToolboxEditorModel> editorModel_;
    QPointer<QWidget> root_;
    StarfieldBackground* background_ = nullptr;
    TextSelectionToolboxEditor* editor_ = nullptr;
    QLabel* countLabel_ = nullptr;
};

// Owns the one tool-manager window of the run: made on the first show(), kept when the user closes
// it, and brought forward again by every later show() with the size and place it had.
class TextSelectionToolManagerWindowController {
public:
    static constexpr QSize kContentSize{760, 520};
    static constexpr QSize kMinimumSize{640, 420};

    explicit TextSelectionToolManagerWindowController(TextSelectionToolManagerContext context);
    ~TextSelectionToolManagerWindowController();
    TextSelectionToolManagerWindowController(const TextSelectionToolManagerWindowController&) = delete;
    TextSelectionToolManagerWindowController& operator=(const TextSelectionToolManagerWindowController&) = delete;

    void show();
    // Writes the window's tool edits still waiting for the typing to pause (at quit).
    void writePendingEdits();
    // None until the first show().
    TextSelectionToolManagerView* window() const { return window_.get(); }

private:
    TextSelectionToolManagerContext context_;
    std::unique_ptr<TextSelectionToolManagerView> window_;
};

}  // namespace corvanta
