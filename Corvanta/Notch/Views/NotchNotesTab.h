#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Published.h"
#include "Notch/NotchNotesModel.h"
#include "Notch/Views/NotchTabParts.h"

class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;

namespace corvanta {

class NotchRichTextEditor;

// A button of the notes tab: a symbol, optionally a title, on a rounded panel fill.
class NotchNotesButton final : public QAbstractButton {
public:
    // Without a title: a 28 × 28 symbol button whose symbol takes `color` at each paint.
    NotchNotesButton(std::string symbol, QString title, std::function<QColor()> color, QWidget* parent);

    QSize sizeHint() const override;
    const std::string& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    std::function<QColor()> color_;
};

// One note in the sidebar: its title over its preview, filled while selected. Quick notes offer
// "Delete" in their context menu.
class NotchNoteRow final : public QAbstractButton {
public:
    NotchNoteRow(QString title, QString preview, bool selected, QString deleteTitle, std::function<void()> onDelete,
                 QWidget* parent);

    QString title() const { return text(); }
    QString preview() const { return preview_; }
    bool isSelected() const { return selected_; }
    // The context menu (none for imported notes); the caller owns it.
    QMenu* makeMenu(QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString preview_;
    bool selected_;
    QString deleteTitle_;
    std::function<void()> onDelete_;
};

// The two-segment group picker.
class NotchNotesGroupPicker final : public QWidget {
public:
    NotchNotesGroupPicker(std::function<void(NotesSidebarGroup)> onPick, QWidget* parent);

    void setGroup(NotesSidebarGroup group, const QString& quickTitle, const QString& appleTitle);
    NotesSidebarGroup group() const { return group_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(NotesSidebarGroup)> onPick_;
    NotesSidebarGroup group_ = NotesSidebarGroup::quick;
    QString titles_[2];
};

// The small spinner shown while an import or a sync pass runs; its timer runs only while it is
// spinning and shown.
class NotchNotesSpinner final : public QWidget {
public:
    explicit NotchNotesSpinner(QWidget* parent);

    void setSpinning(bool spinning);
    bool isSpinning() const { return spinning_; }
    bool isTimerActive() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    QTimer* timer_ = nullptr;
    bool spinning_ = false;
    int angle_ = 0;
};

// The island's notes tab: a header with the sidebar toggle, the title and "New note"; a sidebar
// with the group picker, the notes of the group, Sync and Import with their status; and the
// rich-text editor, editable for quick notes and read-only for imported ones. The state lives in
// its own NotchNotesModel, made with the tab; destroying the tab saves a pending edit at once. A
// change of look or language is applied in place, so the editor, its pending edit, the selection
// and a running pass carry on.
class NotchNotesTab final : public QWidget, public NotchLookFollower {
public:
    static constexpr int kSidebarWidth = 210;

    NotchNotesTab(NotchNotesServices services, bool isEnglish, QWidget* parent = nullptr);
    ~NotchNotesTab() override;

    NotchNotesModel& model() { return *model_; }
    // Saves a pending edit now.
    void commitPendingSave() { model_->commitPendingSave(); }
    void applyLook(bool isEnglish) override;

    // ---- Parts, for the tests ----
    NotchNotesButton* sidebarButton() const { return sidebarButton_; }
    NotchNotesButton* newNoteButton() const { return newNoteButton_; }
    NotchNotesButton* syncButton() const { return syncButton_; }
    NotchNotesButton* importButton() const { return importButton_; }
    QLabel* headerTitle() const { return title_; }
    QWidget* sidebar() const { return sidebar_; }
    NotchNotesGroupPicker* groupPicker() const { return picker_; }
    QLabel* groupTitle() const { return groupTitle_; }
    QLabel* countLabel() const { return count_; }
    QLabel* emptyListLabel() const { return emptyList_; }
    std::vector<NotchNoteRow*> rows() const { return rows_; }
    NotchNotesSpinner* spinner() const { return spinner_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* appleNotesLabel() const { return appleNotes_; }
    NotchRichTextEditor* editor() const { return editor_; }
    QLabel* placeholderLabel() const { return placeholder_; }
    QWidget* editorFrame() const { return editorFrame_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Card;
    class EditorFrame;

    // The tooltips and button titles in the tab's language.
    void applyTexts(bool isEnglish);
    void refresh();
    void rebuildRows();
    void placeSidebar(bool animated);

    MainLoop* loop_ = nullptr;
    std::unique_ptr<NotchNotesModel> model_;
    NotchNotesButton* sidebarButton_ = nullptr;
    NotchNotesButton* newNoteButton_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* sidebar_ = nullptr;
    NotchNotesGroupPicker* picker_ = nullptr;
    QLabel* groupTitle_ = nullptr;
    QLabel* count_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* emptyList_ = nullptr;
    std::vector<NotchNoteRow*> rows_;
    std::vector<std::string> rowsKey_;
    NotchNotesButton* syncButton_ = nullptr;
    NotchNotesButton* importButton_ = nullptr;
    NotchNotesSpinner* spinner_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* appleNotes_ = nullptr;
    QWidget* editorFrame_ = nullptr;  // an EditorFrame
    NotchRichTextEditor* editor_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QVariantAnimation* sidebarAnimation_ = nullptr;
    bool sidebarShown_ = false;
    QColor scrollBarColor_;
    Subscription subscription_;
};

}  // namespace corvanta
