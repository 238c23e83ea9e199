#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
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

// Waits (up to 5 s) for `condition`, running the loop meanwhile.
template <class Condition>
bool eventually(Condition condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return condition();
}

// A shown preview that lies outside its scroll area's view is not painted, so its frames stop;
// scrolled back into view, it is painted and they start again.
TEST(HudFrameTimerTest, StopsWhileScrolledOutOfViewAndStartsWhenSeenAgain) {
    ensureWidgetApplication();
    QScrollArea area;
    area.resize(200, 100);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    auto* spacer = new QWidget;
    spacer->setFixedHeight(1000);
    layout->addWidget(spacer);
    auto* widget = new CountingWidget;
    widget->setFixedHeight(40);
    layout->addWidget(widget);
    area.setWidgetResizable(true);
    area.setWidget(column);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));

    EXPECT_TRUE(eventually([&] { return !widget->frames.isActive(); })) << "frames go on for a widget nobody sees";
    const int paints = widget->paints;
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    EXPECT_TRUE(eventually([&] { return widget->paints > paints + 2; })) << "no frames once back in view";
    EXPECT_TRUE(widget->frames.isActive());
}

}  // namespace
}  // namespace corvanta::testing
