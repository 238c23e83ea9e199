#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace corvanta::hud {

// Repaints a widget once a display frame while it is on screen: starts with the widget's show
// event and stops with its hide event. Two ticks in a row after which the widget was not painted
// (it lies outside its scroll area's view, or its window is unmapped) stop it too: nothing of it
// was seen to move. The next paint of the widget, as when it is scrolled back into view, starts it again.
// Make it a member of the widget it drives.
class HudFrameTimer final : public QObject {
public:
    static constexpr int kIntervalMs = 16;

    explicit HudFrameTimer(QWidget& widget);

    bool isActive() const { return timer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();

    QWidget& widget_;
    QTimer timer_;
    bool paintedSinceTick_ = false;
    int unpaintedTicks_ = 0;
};

}  // namespace corvanta::hud
