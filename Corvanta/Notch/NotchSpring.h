#pragma once

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/MainLoop.h"

namespace corvanta {

// The one spring of the island: its frame animation and its view transitions.
struct NotchSpring {
    static constexpr double kResponse = 0.28;  // seconds, the spring's period
    static constexpr double kDamping = 0.82;   // damping ratio
    static constexpr double kBlend = 0.12;     // seconds added to the settling time
};

// The step response of an under-damped spring starting at rest, `elapsed` seconds in: 0 at the
// start, overshooting 1 slightly and settling at 1. A response below 0.05 s counts as 0.05; the
// damping is kept within 0.05 … 0.99.
double springProgress(double elapsed, double response, double damping);

// The time after which the spring's envelope has fallen to 1 %, plus the blend time.
double springDuration(double response, double damping, double blend);

// A window whose frame the animator drives: frames are in screen coordinates, unrounded.
class NotchFrameWindow {
public:
    virtual ~NotchFrameWindow() = default;
    virtual QRectF frame() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
};

// Moves a window between frames along the spring, one step per display frame (about 16.7 ms) on
// the main loop, and ends exactly on the target. The step chain exists only while an animation
// runs. The window is held weakly: once it is gone the chain ends without touching anything.
// Main loop only.
class NotchSpringFrameAnimator {
public:
    using Clock = std::function<double()>;  // seconds on a steady clock
    static constexpr double kStepSeconds = 1.0 / 60.0;

    explicit NotchSpringFrameAnimator(MainLoop& loop, Clock clock = {});
    ~NotchSpringFrameAnimator();
    NotchSpringFrameAnimator(const NotchSpringFrameAnimator&) = delete;
    NotchSpringFrameAnimator& operator=(const NotchSpringFrameAnimator&) = delete;

    // Starts (or restarts, from wherever the window is now and from rest) the move to `target`.
    // When the window already stands exactly on the target nothing is scheduled, and a running
    // animation ends there.
    void animate(const std::shared_ptr<NotchFrameWindow>& window, const QRectF& target);
    // Ends a running animation where it is.
    void stop();
    bool isRunning() const { return timer_.has_value(); }
    QRectF target() const { return toFrame_; }
    double duration() const { return duration_; }

private:
    void scheduleStep();
    void step();

    MainLoop& loop_;
    Clock clock_;
    std::weak_ptr<NotchFrameWindow> window_;
    std::optional<MainLoop::TimerId> timer_;
    QRectF fromFrame_;
    QRectF toFrame_;
    double startTime_ = 0;
    double duration_ = 0;
    int steps_ = 0;
    std::shared_ptr<NotchSpringFrameAnimator*> self_;
};

}  // namespace corvanta
