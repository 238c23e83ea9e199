#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Foundation/ManualMainLoop.h"
#include "Notch/NotchSpring.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;

TEST(SpringProgress, FollowsTheUnderDampedStepResponse) {
    struct Case {
        double elapsed;
        double expected;
    };
    // The island's constants: response 0.28 s, damping 0.82.
    const Case cases[] = {{0, 0}, {1.0 / 60, 0.0569}, {0.05, 0.3389}, {0.1, 0.7369}, {0.15, 0.9371}, {0.2, 1.0016}};
    for (const Case& c : cases)
        EXPECT_NEAR(springProgress(c.elapsed, NotchSpring::kResponse, NotchSpring::kDamping), c.expected, 5e-5)
            << c.elapsed;
    // It overshoots by about 1.1 % and settles at 1.
    double peak = 0;
    for (double t = 0; t < 1; t += 0.001) peak = std::max(peak, springProgress(t, 0.28, 0.82));
    EXPECT_NEAR(peak, 1.011, 0.002);
    EXPECT_NEAR(springProgress(3, 0.28, 0.82), 1, 1e-9);
}

TEST(SpringProgress, ParametersOutsideTheirRangeActAsTheNearestBound) {
    struct Case {
        double response;
        double damping;
        double actsAsResponse;
        double actsAsDamping;
    };
    const Case cases[] = {
        {0.28, 0, 0.28, 0.05},   {0.28, -1, 0.28, 0.05}, {0.28, 1.5, 0.28, 0.99},
        {0.01, 0.82, 0.05, 0.82}, {0, 0.82, 0.05, 0.82},  {-3, 2, 0.05, 0.99},
    };
    for (const Case& c : cases) {
        for (double t : {0.01, 0.05, 0.12, 0.4}) {
            EXPECT_DOUBLE_EQ(springProgress(t, c.response, c.damping), springProgress(t, c.actsAsResponse, c.actsAsDamping))
                << c.response << " " << c.damping << " at " << t;
        }
    }
    EXPECT_NEAR(springDuration(0.28, 0.82, 0.12), 0.3703, 1e-4);
}

// A window whose frame the test reads; it counts the frames set on it.
class RecordingWindow : public NotchFrameWindow {
public:
    explicit RecordingWindow(QRectF frame) : frame_(frame) {}
    QRectF frame() const override { return frame_; }
    void setFrame(const QRectF& frame) override {
        frame_ = frame;
        frames.push_back(frame);
    }
    std::vector<QRectF> frames;

private:
    QRectF frame_;
};

class AnimatorTest : public ::testing::Test {
protected:
    ManualMainLoop loop;
    NotchSpringFrameAnimator animator{loop, [this] { return loop.now().count() / 1000.0; }};
};

TEST_F(AnimatorTest, EndsExactlyOnTheTargetWithNoTimerLeft) {
    auto window = std::make_shared<RecordingWindow>(QRectF(0, 0, 100, 100));
    const QRectF target(100, 100, 300, 300);
    animator.animate(window, target);
    EXPECT_TRUE(animator.isRunning());
    loop.advance(17ms);
    ASSERT_EQ(window->frames.size(), 1u);
    const QRectF first = window->frames.front();
    EXPECT_NEAR(first.x(), 5.9, 0.3);
    EXPECT_NEAR(first.width(), 111.8, 0.6);

    // The last step falls on the first display frame after 0.3703 s.
    loop.advance(350ms);
    EXPECT_TRUE(animator.isRunning());
    loop.advance(20ms);
    EXPECT_EQ(window->frame(), target);
    EXPECT_FALSE(animator.isRunning());
    EXPECT_EQ(loop.pendingCount(), 0u);
    // About 23 steps at 60 Hz, never past the target on the way.
    EXPECT_GE(window->frames.size(), 21u);
    EXPECT_LE(window->frames.size(), 24u);
    for (const QRectF& frame : window->frames) {
        EXPECT_LE(frame.x(), target.x());
        EXPECT_LE(frame.width(), target.width());
    }
    // Nothing more happens afterwards.
    const std::size_t steps = window->frames.size();
    loop.advance(1s);
    EXPECT_EQ(window->frames.size(), steps);
}

TEST_F(AnimatorTest, ARestartMidFlightStartsFromTheCurrentFrame) {
    auto window = std::make_shared<RecordingWindow>(QRectF(0, 0, 100, 100));
    animator.animate(window, QRectF(100, 0, 100, 100));
    loop.advance(100ms);
    const QRectF midway = window->frame();
    ASSERT_GT(midway.x(), 50);
    ASSERT_LT(midway.x(), 100);

    window->frames.clear();
    animator.animate(window, QRectF(0, 0, 100, 100));
    loop.advance(17ms);
    ASSERT_EQ(window->frames.size(), 1u);
    // From rest at the midway frame: the first step moves only a little, and back towards 0.
    EXPECT_LT(window->frames.front().x(), midway.x());
    EXPECT_GT(window->frames.front().x(), midway.x() * 0.9);
    loop.advance(400ms);
    EXPECT_EQ(window->frame(), QRectF(0, 0, 100, 100));
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(AnimatorTest, AGoneWindowEndsTheChainWithoutAnotherFrame) {
    auto window = std::make_shared<RecordingWindow>(QRectF(0, 0, 100, 100));
    std::weak_ptr<RecordingWindow> weak = window;
    animator.animate(window, QRectF(0, 0, 500, 300));
    loop.advance(50ms);
    const std::size_t steps = window->frames.size();
    ASSERT_GT(steps, 0u);
    window.reset();
    ASSERT_TRUE(weak.expired());
    loop.advance(17ms);
    EXPECT_FALSE(animator.isRunning());
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(AnimatorTest, AnimatingToTheCurrentFrameSchedulesNothing) {
    auto window = std::make_shared<RecordingWindow>(QRectF(10, 20, 30, 40));
    animator.animate(window, QRectF(10, 20, 30, 40));
    EXPECT_FALSE(animator.isRunning());
    EXPECT_EQ(loop.pendingCount(), 0u);

    // Asked back to where it stands while it heads elsewhere (expand and collapse again before
    // the first step), the window stays put: the older animation does not carry it away.
    auto other = std::make_shared<RecordingWindow>(QRectF(0, 0, 10, 10));
    animator.animate(other, QRectF(0, 0, 200, 200));
    animator.animate(other, QRectF(0, 0, 10, 10));
    EXPECT_FALSE(animator.isRunning());
    EXPECT_EQ(loop.pendingCount(), 0u);
    loop.advance(400ms);
    EXPECT_EQ(other->frame(), QRectF(0, 0, 10, 10));
    EXPECT_TRUE(other->frames.empty());
}

TEST_F(AnimatorTest, StopLeavesTheWindowWhereItIs) {
    auto window = std::make_shared<RecordingWindow>(QRectF(0, 0, 100, 100));
    animator.animate(window, QRectF(0, 0, 400, 400));
    loop.advance(50ms);
    const QRectF stopped = window->frame();
    animator.stop();
    EXPECT_EQ(loop.pendingCount(), 0u);
    loop.advance(1s);
    EXPECT_EQ(window->frame(), stopped);
}

}  // namespace
}  // namespace corvanta
