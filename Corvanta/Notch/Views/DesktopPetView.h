#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "Foundation/Published.h"
#include "Notch/DesktopPetModel.h"
#include "Notch/PetSprites.h"

class QMenu;

namespace corvanta {

class MainLoop;

// Plays one action's frames, mirrored left to right when flipped, scaled about its centre. The
// frames are fetched and the animator started when the widget is shown; hiding stops the timer, so
// showing it again restarts at frame 0. Without frames it paints a placeholder hare.
class SpriteSheetPlayerView : public QWidget {
public:
    SpriteSheetPlayerView(MainLoop& loop, SpriteSheetCache& cache, QWidget* parent = nullptr);

    void setAction(RabbitAction action);
    void setFlipped(bool flipped);
    void setScale(double scale);
    RabbitAction action() const { return action_; }

    // Called with the playing action after each full cycle.
    std::function<void(RabbitAction)> onCycleComplete;

    const SpriteSheetAnimator& animator() const { return animator_; }
    bool hasFrames() const { return !frames_.empty(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void loadFrames();

    SpriteSheetCache& cache_;
    SpriteSheetAnimator animator_;
    std::vector<QImage> frames_;
    RabbitAction action_ = RabbitAction::idle;
    bool flipped_ = false;
    double scale_ = 1.0;
};

// The pet bound to its model: a click anywhere in its rectangle (transparent pixels included)
// asks for the surprise, entering and leaving are reported, the context menu offers every action
// by its English title, and one-shot actions fall back to idle after one cycle.
class DesktopPetView final : public SpriteSheetPlayerView {
public:
    DesktopPetView(DesktopPetModel& model, MainLoop& loop, SpriteSheetCache& cache,
                   std::function<void(RabbitAction)> onAction, std::function<void(bool)> onHoverChange,
                   QWidget* parent = nullptr);
    ~DesktopPetView() override;

    // The context menu: one entry per action in declaration order.
    std::unique_ptr<QMenu> makeContextMenu();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::function<void(RabbitAction)> onAction_;
    std::function<void(bool)> onHoverChange_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace corvanta
