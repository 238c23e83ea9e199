#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <string>
#include <vector>

#include "Kit/Views/BackgroundDrag.h"
#include "support/SurfacesViewTestSupport.h"

namespace corvanta {
namespace {

class BackgroundDragTest : public testing::SurfaceViewTest {};

// A window that moves by its background, as the dashboard, the mini chat, the tour and the
// toolbox do.
class DraggedWindow : public QWidget {
public:
    explicit DraggedWindow(BackgroundDrag::Mode mode) : drag(mode) {}
    BackgroundDrag drag;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->setAccepted(drag.press(*event, *this)); }
    void mouseMoveEvent(QMouseEvent* event) override { event->setAccepted(drag.move(*event, *this)); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->setAccepted(drag.release(*event)); }
};

// One pointer step: an event type at a global position with the buttons then held.
struct Step {
    QEvent::Type type;
    QPoint global;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::MouseButtons held = Qt::LeftButton;
};

void send(QWidget& window, const Step& step) {
    const QPointF global(step.global);
    QMouseEvent event(step.type, window.mapFromGlobal(global), global, step.button, step.held, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
}

TEST_F(BackgroundDragTest, TheWindowMovesOnlyOnceDraggedPastTheDragDistance) {
    const int distance = QApplication::startDragDistance();
    const QPoint press(300, 250);
    const auto move = [&](QPoint by) { return Step{QEvent::MouseMove, press + by, Qt::NoButton}; };
    const Step down{QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton};
    const auto up = [&](QPoint by) {
        return Step{QEvent::MouseButtonRelease, press + by, Qt::LeftButton, Qt::NoButton};
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        QPoint moved;
        bool lastPressMoved = !moved.isNull();
    };
    const std::vector<Case> cases = {
        {"a click", {down, up({})}, {}},
        {"a click that jitters", {down, move({1, 1}), move({distance / 2, 0}), up({distance / 2, 0})}, {}},
        {"a drag", {down, move({5, 0}), move({40, 10}), move({100, 0}), up({100, 0})}, {100, 0}},
        {"a diagonal drag", {down, move({-60, -80}), up({-60, -80})}, {-60, -80}},
        {"a drag with the right button",
         {{QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton},
          {QEvent::MouseMove, press + QPoint(100, 0), Qt::NoButton, Qt::RightButton}},
         {}},
        // After a drag, the next click starts afresh.
        {"a drag, then a click", {down, move({100, 0}), up({100, 0}), down, up({})}, {100, 0}, false},
    };
    for (const BackgroundDrag::Mode mode : {BackgroundDrag::Mode::system, BackgroundDrag::Mode::manual}) {
        for (const Case& c : cases) {
            DraggedWindow window(mode);
            window.setGeometry(200, 200, 300, 200);
            window.show();
            const QPoint start = window.pos();
            for (const Step& step : c.steps) send(window, step);
            // Offscreen there is no window manager's move: the window follows the pointer itself.
            EXPECT_EQ(window.pos() - start, c.moved)
                << c.name << (mode == BackgroundDrag::Mode::manual ? " (manual)" : "");
            EXPECT_EQ(window.drag.moved(), c.lastPressMoved) << c.name;
        }
    }
}

}  // namespace
}  // namespace corvanta
