#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

#include "Foundation/Published.h"
#include "TextSelection/SelectionPanelHost.h"
#include "TextSelection/TextSelectionModel.h"

class QGridLayout;
class QLabel;
class QMenu;
class QScrollArea;

namespace corvanta {

class SelectionActionButton;

// The toolbox's progress indicator: a turning arc that animates only while it spins and is shown.
class ToolboxSpinner final : public QWidget {
public:
    explicit ToolboxSpinner(QWidget* parent = nullptr);
    void setSpinning(bool spinning);
    bool isAnimating() const { return timer_.isActive(); }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshTimer();
    QTimer timer_;
    bool spinning_ = false;
    int angle_ = 0;
};

// The close button in the card's top-trailing corner: a filled circle with a cross.
class ToolboxCloseButton final : public QAbstractButton {
public:
    explicit ToolboxCloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The floating toolbox's card: the action grid, the clipboard notice, one status area (progress,
// error or the answer) and the last action's label, on a translucent rounded card with a close
// button. It paints the model and decides nothing: a tap goes to `callbacks.action`, the close
// button to `callbacks.close`, and the card's measured size to `callbacks.sizeChanged` (never with
// a side of zero or less). It writes back whether the pointer rests on it.
//
// While compact (isToolboxCompact) the card measures as small as its content; otherwise it fills
// what it is given and the answer scrolls. Every label showing a model, tool or clipboard text is
// plain text. Colours follow the widget's palette (the system's label colours), not the dashboard
// theme. Nothing in the card takes the keyboard focus: the answer is selected with the mouse and
// copied through its context menu. Main loop only; `model` outlives the card.
class TextSelectionView final : public QWidget {
public:
    static constexpr int kCornerRadius = 14;

    TextSelectionView(TextSelectionModel& model, SelectionPanelHost::Callbacks callbacks, double actionItemMinWidth,
                      double actionItemSpacing, QWidget* parent = nullptr);
    ~TextSelectionView() override;

    // Without a compositing manager the material is painted opaque (translucency would show black).
    void setOpaqueMaterial(bool opaque);
    bool opaqueMaterial() const { return opaqueMaterial_; }

    // The size the card reports: its content's size while compact, else its own size.
    QSize measuredSize() const;
    bool isCompact() const;

    // The parts, for the panel and for tests.
    const std::vector<SelectionActionButton*>& actionButtons() const { return buttons_; }
    QWidget* actionGrid() const { return gridHost_; }
    QAbstractButton* closeButton() const { return close_; }
    QWidget* noticeRow() const { return noticeRow_; }
    QLabel* noticeLabel() const { return notice_; }
    QWidget* progressRow() const { return progressRow_; }
    QLabel* progressLabel() const { return progress_; }
    ToolboxSpinner* spinner() const { return spinner_; }
    QLabel* errorLabel() const { return error_; }
    QScrollArea* answerArea() const { return answerArea_; }
    QLabel* answerLabel() const { return answer_; }
    QLabel* actionLabel() const { return actionLabel_; }

    // The card's colours for the current palette.
    QColor primaryColor() const;
    QColor secondaryColor() const;
    QColor errorColor() const;
    QColor materialColor() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void rebuildGrid();
    void refreshStatus();
    void refreshProcessing();
    void applyColors();
    void scheduleReport();
    void checkPointer();
    void reportSize();
    // Opens the answer's context menu (copy the selection, select all) at `at`, in the answer's
    // coordinates.
    void showAnswerMenu(QPoint at);

    TextSelectionModel& model_;
    SelectionPanelHost::Callbacks callbacks_;
    double itemMinWidth_;
    double itemSpacing_;
    bool opaqueMaterial_ = false;

    QWidget* gridHost_ = nullptr;
    QGridLayout* grid_ = nullptr;
    std::vector<SelectionActionButton*> buttons_;
    QWidget* noticeRow_ = nullptr;
    QLabel* noticeMark_ = nullptr;
    QLabel* notice_ = nullptr;
    QWidget* progressRow_ = nullptr;
    ToolboxSpinner* spinner_ = nullptr;
    QLabel* progress_ = nullptr;
    QLabel* error_ = nullptr;
    QScrollArea* answerArea_ = nullptr;
    QLabel* answer_ = nullptr;
    QLabel* actionLabel_ = nullptr;
    QWidget* filler_ = nullptr;
    ToolboxCloseButton* close_ = nullptr;

    QPointer<QMenu> answerMenu_;  // the answer's open context menu
    std::optional<QSize> lastReported_;
    bool lastReportedCompact_ = false;
    bool reportPending_ = false;
    QTimer hoverCheck_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace corvanta
