#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include "Input/Views/HudFrameTimer.h"
#include "InputViews/ViewTestSupport.h"

namespace corvanta::testing {
namespace {

class CountingWidget : public QWidget {
public:
    int paints = 0;
    hud::HudFrameTimer frames{*this};

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// The HUD card and its settings preview animate through this timer: it runs from the widget's
// show to its hide, and each tick repaints the widget.
TEST(HudFrameTimerTest, RepaintsTheWidgetOnlyWhileItIsShown) {
    ensureWidgetApplication();
    CountingWidget widget;
    widget.resize(40, 40);
    EXPECT_FALSE(widget.frames.isActive());

    widget.show();
    EXPECT_TRUE(widget.frames.isActive());
    const int before = widget.paints;
    QElapsedTimer waited;
    waited.start();
    while (widget.paints < before + 3 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_GE(widget.paints, before + 3) << "the shown widget is not repainted frame after frame";

    widget.hide();
    EXPECT_FALSE(widget.frames.isActive());
    widget.show();
    EXPECT_TRUE(widget.frames.isActive());
}

}  // namespace
}  // namespace corvanta::testing
