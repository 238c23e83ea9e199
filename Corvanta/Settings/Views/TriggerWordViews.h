#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kit/Views/GlassSurfaces.h"
#include "Settings/InputSettingsBindings.h"
#include "Settings/TriggerWordEditorModel.h"

class QAbstractButton;
class QLineEdit;
class QVBoxLayout;

namespace corvanta {

class AdaptiveGrid;
class IconPillButton;
class ShrinkingLabel;
class SymbolButton;
class WrappedLabel;

// One word on an accent capsule (12 px semibold, elided at the tail); a tag adds a close button
// that removes the word.
class TriggerChip : public QWidget {
    Q_OBJECT

public:
    explicit TriggerChip(const QString& title, bool removable = false, QWidget* parent = nullptr);

    QString title() const { return title_; }
    SymbolButton* removeButton() const { return remove_; }
    // Where the capsule is drawn.
    QRectF capsuleRect() const;
    QSize sizeHint() const override;

signals:
    void removeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double naturalWidth() const;

    QString title_;
    SymbolButton* remove_ = nullptr;
};

// A pill button with a text on the field glass, outlined in borderSoft (the card's Edit button).
class TextPillButton : public QWidget {
    Q_OBJECT

public:
    explicit TextPillButton(const QString& title, QWidget* parent = nullptr);
    QString title() const { return title_; }
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString title_;
};

// The texts of the trigger-word card and its sheet.
struct TriggerCardTexts {
    QString title;
    QString subtitle;
    QString generationTitle;
    QString editTitle;
    QString editLabel;
    QString placeholder;
    QString addLabel;
    QString emptyLabel;
    QString generationSubtitle;
    QString editSubtitle;
    QString doneLabel;

    // The card's texts in the current interface language.
    static TriggerCardTexts current();
};

// A caption and the first ten words of a list as chips, with a "+N" chip for the rest, or the
// empty text.
class TriggerPreviewRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxPreview = 10;
    static constexpr int minimumChipColumn = 92;

    TriggerPreviewRow(const QString& title, const QString& emptyLabel, QWidget* parent = nullptr);
    void setWords(const std::vector<std::string>& words);
    AdaptiveGrid* grid() const { return grid_; }
    WrappedLabel* emptyLabel() const { return empty_; }
    // The chip texts shown, "+N" included.
    QStringList chipTitles() const;

private:
    AdaptiveGrid* grid_;
    WrappedLabel* empty_;
    std::vector<std::string> shown_;
};

// The editor of one stored list: its shown words as removable tags, a text field and an Add
// button. Every add or remove is written at once.
class TriggerWordLanguageEditor : public GlassCardBackground {
    Q_OBJECT

public:
    TriggerWordLanguageEditor(const QString& title, const QString& subtitle, TriggerWordEditorModel model,
                              const QString& placeholder, const QString& addLabel, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    IconPillButton* addButton() const { return add_; }
    AdaptiveGrid* tags() const { return tags_; }
    const TriggerWordEditorModel& model() const { return model_; }

private:
    void addTyped();
    void showTags();
    void refreshAddButton();

    TriggerWordEditorModel model_;
    AdaptiveGrid* tags_;
    QLineEdit* field_;
    IconPillButton* add_;
};

// The sheet over the page: title, Done, and one editor per list in a scroll area, on a glass
// panel of 560 × 560. Window-modal; built anew each time it opens.
class SystemWakeWordsEditorSheet : public QDialog {
    Q_OBJECT

public:
    SystemWakeWordsEditorSheet(const TriggerCardTexts& texts, InputSettingsBindings& bindings, TriggerList generation,
                               TriggerList edit, QWidget* parent);

    TriggerWordLanguageEditor* generationEditor() const { return generation_; }
    TriggerWordLanguageEditor* editEditor() const { return edit_; }
    TextPillButton* doneButton() const { return done_; }

private:
    TriggerWordLanguageEditor* generation_;
    TriggerWordLanguageEditor* edit_;
    TextPillButton* done_;
};

// The card closing the text- and voice-input pages: previews of the image-generation and image-edit
// words; a click anywhere on it, or its Edit button, opens the editor sheet.
class SystemWakeWordsCard : public GlassCardBackground {
    Q_OBJECT

public:
    SystemWakeWordsCard(TriggerCardTexts texts, InputSettingsBindings& bindings, TriggerList generation,
                        TriggerList edit, QWidget* parent = nullptr);

    // Re-reads both stored lists into the previews; the shown words are worked out again only when
    // a list or the language has changed since the last look.
    void refresh();
    void openEditor();
    SystemWakeWordsEditorSheet* sheet() const { return sheet_; }
    TextPillButton* editButton() const { return editButton_; }
    TriggerPreviewRow* generationRow() const { return generationRow_; }
    TriggerPreviewRow* editRow() const { return editRow_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TriggerCardTexts texts_;
    InputSettingsBindings& bindings_;
    TriggerList generation_;
    TriggerList edit_;
    TextPillButton* editButton_;
    TriggerPreviewRow* generationRow_;
    TriggerPreviewRow* editRow_;
    QPointer<SystemWakeWordsEditorSheet> sheet_;
    // What the previews were last worked out from.
    struct Shown {
        std::vector<std::string> generation;
        std::vector<std::string> edit;
        AppLanguage language = AppLanguage::en;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> shown_;
};

// An editor model writing through the page's bindings.
TriggerWordEditorModel triggerEditorModel(InputSettingsBindings& bindings, TriggerList list);

}  // namespace corvanta
