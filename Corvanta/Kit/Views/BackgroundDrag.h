#pragma once

// Moving a window by its background. A press only arms the drag: the window starts to move once
// the pointer has travelled QApplication::startDragDistance() with the left button still held, so
// a click is a click. (Asked for at the press itself, a window manager that handles the request
// after the button is already up may start a move that never ends, leaving the window stuck to
// the pointer.) The window manager then moves the window; where the platform offers no such move,
// or the window asks for it, the window follows the pointer itself.

#include <QPoint>
#include <QPointF>

#include <optional>

class QMouseEvent;
class QWidget;

namespace corvanta {

class BackgroundDrag {
public:
    enum class Mode {
        system,  // the window manager's move (the window follows the pointer itself where there is none)
        manual,  // the window moves itself with every pointer move
    };

    explicit BackgroundDrag(Mode mode = Mode::system) : mode_(mode) {}

    // Each takes the window's mouse event and returns whether it used it (the caller then accepts
    // it). A press of the left button arms the drag; a move past the drag distance moves `window`;
    // a release ends it.
    bool press(const QMouseEvent& event, const QWidget& window);
    bool move(const QMouseEvent& event, QWidget& window);
    bool release(const QMouseEvent& event);

    // Whether the window moved during the current (or last) press.
    bool moved() const { return moving_; }

private:
    Mode mode_;
    std::optional<QPointF> pressedAt_;  // global pointer position at the press
    QPoint windowAtPress_;
    bool moving_ = false;
    bool followPointer_ = false;
};

}  // namespace corvanta
