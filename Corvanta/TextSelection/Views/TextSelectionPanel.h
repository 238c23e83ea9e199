#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "Kit/Views/BackgroundDrag.h"
#include "TextSelection/SelectionPanelHost.h"
#include "TextSelection/Views/TextSelectionView.h"

namespace corvanta {


// The toolbox's top-level window: an interactive floating panel (override-redirect, on every
// workspace, above full-screen windows) that takes clicks but never the keyboard focus. It holds
// the card inside a margin where the card's shadow is painted, and moves when dragged by its
// background (the window manager does not move windows it does not manage). Without a compositing
// manager the window is masked to the card's rounded shape and the card painted opaque.
class TextSelectionPanelWindow final : public QWidget {
public:
    // Room around the card for its shadow (black at 16 %, 8 points soft, 5 points down).
    static constexpr QMargins kShadowMargins{8, 4, 8, 14};

    explicit TextSelectionPanelWindow(std::function<bool()> compositingActive);
    void setCard(TextSelectionView* card);
    TextSelectionView* card() const { return card_; }

    // Sizes the window around a card of `contentSize`.
    void setContentSize(QSize contentSize);
    // Places the card's top-left corner at `origin`.
    void moveContentTo(QPoint origin);
    QPoint contentOrigin() const;
    // Asks again whether a compositing manager runs and masks or unmasks the window.
    void refreshCompositing();
    bool isMasked() const { return masked_; }
    // Called with the card's new origin while the user drags the window.
    std::function<void(QPointF)> onDragged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateMask();

    std::function<bool()> compositingActive_;
    QPointer<TextSelectionView> card_;
    bool masked_ = false;
    // Moves itself (the card reports every new origin while it is dragged).
    BackgroundDrag drag_{BackgroundDrag::Mode::manual};
};

// The toolbox panel the controller drives: builds the window and its card once, then moves,
// sizes, shows and hides it. Showing never activates the window nor takes the keyboard focus from
// the user's application. Main loop only.
class TextSelectionPanel final : public SelectionPanelHost {
public:
    // The card's grid columns: at least this wide, this far apart.
    static constexpr double kActionItemMinWidth = 96;
    static constexpr double kActionItemSpacing = 6;

    // `compositingActive` tells whether translucent windows are composited; empty: assume they are.
    explicit TextSelectionPanel(std::function<bool()> compositingActive = {});
    ~TextSelectionPanel() override;

    void build(TextSelectionModel& model, Callbacks callbacks, QSizeF initialSize) override;
    bool isBuilt() const override { return window_ != nullptr; }
    void moveTo(QPointF origin) override;
    void show() override;
    void hide() override;
    void resize(QSizeF size) override;
    QSizeF size() const override { return size_; }

    // The window and its card; null before build().
    TextSelectionPanelWindow* window() const { return window_.get(); }
    TextSelectionView* view() const;

private:
    std::function<bool()> compositingActive_;
    std::unique_ptr<TextSelectionPanelWindow> window_;
    QSizeF size_;
};

}  // namespace corvanta
