#include "Showcase/ShowcaseMotion.h"

#include <limits>
#include <utility>

#include "Foundation/Easing.h"

namespace corvanta::showcase {

double loopPhase(bool motionEnabled, double elapsedSeconds, double periodSeconds, double delaySeconds) {
    if (!motionEnabled) return 0;
    return oscillation(elapsedSeconds - delaySeconds, periodSeconds);
}

double dotScale(double phase) { return mix(0.6, 1.0, phase); }
double dotOpacity(double phase) { return mix(0.4, 1.0, phase); }
double caretOpacity(double phase) { return mix(0.2, 0.8, phase); }
double waveBarHeight(double phase) { return mix(6, 16, phase); }
double glowStrokeOpacity(double phase) { return mix(0.3, 0.7, phase); }
double avatarScale(double phase) { return mix(0.92, 1.05, phase); }
double toolboxFloatOffset(bool motionEnabled, double phase) { return motionEnabled ? mix(10, -10, phase) : 0; }

// ---- LoopTimer ----

void LoopTimer::start(std::chrono::milliseconds interval, std::function<void()> tick) {
    stop();
    interval_ = interval;
    tick_ = std::move(tick);
    schedule();
}

void LoopTimer::stop() {
    if (pending_ != 0) loop_.cancel(std::exchange(pending_, 0));
}

void LoopTimer::schedule() {
    pending_ = loop_.postAfter(interval_, [this] {
        pending_ = 0;
        schedule();  // before the tick, which may stop the timer
        if (tick_) tick_();
    });
}

// ---- SampleCycle ----

SampleCycle::SampleCycle(std::vector<std::string> samples) : samples_(std::move(samples)) {}

const std::string* SampleCycle::current() const { return samples_.empty() ? nullptr : &samples_[index_]; }

void SampleCycle::tick(bool motionEnabled) {
    if (!motionEnabled || samples_.empty()) return;
    index_ = (index_ + 1) % samples_.size();
}

// ---- TourSelection ----

TourSelection::TourSelection(MainLoop& loop, std::size_t featureCount, Options options)
    : loop_(loop),
      count_(featureCount),
      options_(options),
      holdUntil_(std::numeric_limits<std::chrono::milliseconds::rep>::min()),
      timer_(loop) {}

bool TourSelection::autoAdvanceAllowed() const {
    return options_.allowsMotion && !options_.reduceMotion && options_.allowAutoAdvance;
}

void TourSelection::select(int id) {
    selection_ = id;
    if (changed_) changed_(selection_);
}

void TourSelection::pin(int featureId) {
    holdUntil_ = loop_.now() + kManualHold;
    select(featureId);
}

void TourSelection::autoAdvanceTick() {
    if (!autoAdvanceAllowed()) return;
    if (loop_.now() <= holdUntil_) return;
    if (count_ == 0) return;
    select(static_cast<int>((static_cast<std::size_t>(selection_) + 1) % count_));
}

void TourSelection::setShown(bool shown) {
    if (shown && autoAdvanceAllowed()) {
        if (!timer_.isActive()) timer_.start(kAutoAdvanceInterval, [this] { autoAdvanceTick(); });
    } else {
        timer_.stop();
    }
}

// ---- FrameClock ----

FrameClock::FrameClock(MainLoop& loop, std::chrono::milliseconds interval) : loop_(loop), interval_(interval) {}

FrameClock::~FrameClock() {
    if (pending_ != 0) loop_.cancel(pending_);
}

double FrameClock::seconds() const { return static_cast<double>(loop_.now().count()) / 1000.0; }

FrameClock::Registration::Registration(Registration&& other) noexcept
    : clock_(std::exchange(other.clock_, nullptr)), alive_(std::move(other.alive_)), id_(other.id_) {}

FrameClock::Registration& FrameClock::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        clock_ = std::exchange(other.clock_, nullptr);
        alive_ = std::move(other.alive_);
        id_ = other.id_;
    }
    return *this;
}

void FrameClock::Registration::reset() {
    FrameClock* clock = std::exchange(clock_, nullptr);
    if (clock != nullptr && !alive_.expired()) clock->remove(id_);
}

FrameClock::Registration FrameClock::add(std::function<void()> repaint) {
    const std::uint64_t id = nextId_++;
    repaints_.emplace(id, std::move(repaint));
    update();
    return Registration(this, id);
}

void FrameClock::remove(std::uint64_t id) {
    repaints_.erase(id);
    update();
}

void FrameClock::setWindowShown(bool shown) {
    shown_ = shown;
    update();
}

void FrameClock::update() {
    const bool wanted = shown_ && !repaints_.empty();
    if (wanted && pending_ == 0) {
        pending_ = loop_.postAfter(interval_, [this] { frame(); });
    } else if (!wanted && pending_ != 0) {
        loop_.cancel(std::exchange(pending_, 0));
    }
}

void FrameClock::frame() {
    pending_ = 0;
    ++frames_;
    const auto repaints = repaints_;  // a repaint may register or unregister movers
    for (const auto& [id, repaint] : repaints) {
        if (repaints_.count(id) != 0) repaint();
    }
    update();
}

}  // namespace corvanta::showcase
