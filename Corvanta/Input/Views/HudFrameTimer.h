#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace corvanta::hud {

// Repaints a widget once a display frame while it is on screen: starts with the widget's show
// event and stops with its hide event. Make it a member of the widget it drives.
class HudFrameTimer final : public QObject {
public:
    static constexpr int kIntervalMs = 16;

    explicit HudFrameTimer(QWidget& widget);

    bool isActive() const { return timer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer timer_;
};

}  // namespace corvanta::hud
