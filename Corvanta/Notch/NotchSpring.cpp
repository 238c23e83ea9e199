#include "Notch/NotchSpring.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "Foundation/Easing.h"

namespace corvanta {

namespace {

constexpr double kMinResponse = 0.05;

double angularFrequency(double response) { return 2 * std::numbers::pi / std::max(response, kMinResponse); }

double dampingRatio(double damping) { return damping <= 0.05 ? 0.05 : std::min(damping, 0.99); }

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double springProgress(double elapsed, double response, double damping) {
    const double omega = angularFrequency(response);
    const double zeta = dampingRatio(damping);
    const double root = std::sqrt(1 - zeta * zeta);
    const double omegaD = omega * root;
    return 1 - std::exp(-zeta * omega * elapsed) *
                   (std::cos(omegaD * elapsed) + zeta / root * std::sin(omegaD * elapsed));
}

double springDuration(double response, double damping, double blend) {
    return std::log(100.0) / (dampingRatio(damping) * angularFrequency(response)) + blend;
}

NotchSpringFrameAnimator::NotchSpringFrameAnimator(MainLoop& loop, Clock clock)
    : loop_(loop), clock_(clock ? std::move(clock) : Clock(steadySeconds)),
      self_(std::make_shared<NotchSpringFrameAnimator*>(this)) {}

NotchSpringFrameAnimator::~NotchSpringFrameAnimator() { stop(); }

void NotchSpringFrameAnimator::animate(const std::shared_ptr<NotchFrameWindow>& window, const QRectF& target) {
    if (!window) return;
    // The window already stands on the target: nothing to schedule, and an animation still
    // running towards an older target would carry it away.
    stop();
    if (window->frame() == target) return;
    window_ = window;
    fromFrame_ = window->frame();
    toFrame_ = target;
    startTime_ = clock_();
    steps_ = 0;
    duration_ = springDuration(NotchSpring::kResponse, NotchSpring::kDamping, NotchSpring::kBlend);
    if (duration_ <= 0.01) {
        window->setFrame(target);
        return;
    }
    scheduleStep();
}

void NotchSpringFrameAnimator::stop() {
    if (timer_) loop_.cancel(*timer_);
    timer_.reset();
}

void NotchSpringFrameAnimator::scheduleStep() {
    // Steps fall due on the 60 Hz grid counted from the start, so millisecond rounding of the
    // loop's delays does not drift.
    ++steps_;
    const double due = startTime_ + steps_ * kStepSeconds;
    const auto delay = std::chrono::milliseconds(std::max<long>(0, std::lround((due - clock_()) * 1000)));
    timer_ = loop_.postAfter(delay, [weakSelf = std::weak_ptr<NotchSpringFrameAnimator*>(self_)] {
        if (const auto self = weakSelf.lock()) (*self)->step();
    });
}

void NotchSpringFrameAnimator::step() {
    timer_.reset();
    const std::shared_ptr<NotchFrameWindow> window = window_.lock();
    if (!window) return;
    const double elapsed = clock_() - startTime_;
    if (elapsed >= duration_) {
        window->setFrame(toFrame_);
        return;
    }
    // The overshoot never shows: the window stops on the target until the spring has settled.
    const double p = std::clamp(springProgress(elapsed, NotchSpring::kResponse, NotchSpring::kDamping), 0.0, 1.0);
    window->setFrame(QRectF(mix(fromFrame_.x(), toFrame_.x(), p), mix(fromFrame_.y(), toFrame_.y(), p),
                            mix(fromFrame_.width(), toFrame_.width(), p),
                            mix(fromFrame_.height(), toFrame_.height(), p)));
    scheduleStep();
}

}  // namespace corvanta
