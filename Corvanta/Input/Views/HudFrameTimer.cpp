#include "Input/Views/HudFrameTimer.h"

#include <QEvent>
#include <QWidget>

namespace corvanta::hud {

HudFrameTimer::HudFrameTimer(QWidget& widget) {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, &widget, qOverload<>(&QWidget::update));
    widget.installEventFilter(this);
}

bool HudFrameTimer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) timer_.start();
    else if (event->type() == QEvent::Hide) timer_.stop();
    return QObject::eventFilter(watched, event);
}

}  // namespace corvanta::hud
