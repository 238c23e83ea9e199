#include "Kit/Views/BackgroundDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace corvanta {

bool BackgroundDrag::press(const QMouseEvent& event, const QWidget& window) {
    if (event.button() != Qt::LeftButton) return false;
    pressedAt_ = event.globalPosition();
    windowAtPress_ = window.pos();
    moving_ = false;
    followPointer_ = false;
    return true;
}

bool BackgroundDrag::move(const QMouseEvent& event, QWidget& window) {
    if (!pressedAt_) return false;
    if (!(event.buttons() & Qt::LeftButton)) {
        // The release went elsewhere (to the window manager, or outside the window).
        pressedAt_.reset();
        return false;
    }
    const QPoint travelled = (event.globalPosition() - *pressedAt_).toPoint();
    if (!moving_) {
        if (travelled.manhattanLength() < QApplication::startDragDistance()) return true;
        moving_ = true;
        QWindow* handle = window.windowHandle();
        followPointer_ = mode_ == Mode::manual || handle == nullptr || !handle->startSystemMove();
        if (followPointer_) window.move(windowAtPress_ + travelled);
        // From here the window manager moves the window and the press is over for us.
        if (!followPointer_) pressedAt_.reset();
        return true;
    }
    if (followPointer_) window.move(windowAtPress_ + travelled);
    return true;
}

bool BackgroundDrag::release(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !pressedAt_) return false;
    pressedAt_.reset();
    return true;
}

}  // namespace corvanta
