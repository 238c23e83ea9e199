#include "Input/Views/HudFrameTimer.h"

#include <QEvent>
#include <QWidget>

#include <utility>

namespace corvanta::hud {

HudFrameTimer::HudFrameTimer(QWidget& widget) : widget_(widget) {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &HudFrameTimer::tick);
    widget.installEventFilter(this);
}

void HudFrameTimer::tick() {
    // Two ticks in a row without a paint: one late paint on a busy loop does not stop it.
    unpaintedTicks_ = std::exchange(paintedSinceTick_, false) ? 0 : unpaintedTicks_ + 1;
    if (unpaintedTicks_ >= 2) {
        timer_.stop();
        return;
    }
    widget_.update();
}

bool HudFrameTimer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            paintedSinceTick_ = true;
            unpaintedTicks_ = 0;
            timer_.start();
            break;
        case QEvent::Hide: timer_.stop(); break;
        case QEvent::Paint:
            paintedSinceTick_ = true;
            if (!timer_.isActive() && widget_.isVisible()) {
                unpaintedTicks_ = 0;
                timer_.start();
            }
            break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvanta::hud
