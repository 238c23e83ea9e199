#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/MainLoop.h"

// The feature tour's motion as functions of time. Every looping attribute swings between its two
// values with ease-in-out timing, one swing per period, reversing at each end, after its delay;
// with motion off it rests at its first value. The clocks here run on the main loop, so tests step
// them on the virtual clock.
namespace corvanta::showcase {

// Periods and delays of the tour's loops, in seconds.
inline constexpr double kPulseDotPeriod = 0.9;
inline constexpr double kProcessingDotPeriod = 0.8;
inline constexpr double kProcessingDotStagger = 0.2;  // times the dot's index
inline constexpr double kCaretPeriod = 0.7;
inline constexpr double kWaveBarPeriod = 0.55;
inline constexpr double kWaveBarStagger = 0.08;  // times the bar's index
inline constexpr double kToolboxFloatPeriod = 2.2;
inline constexpr double kBackgroundPeriod = 10.0;
inline constexpr std::chrono::milliseconds kSampleInterval{2600};
inline constexpr std::chrono::milliseconds kAutoAdvanceInterval{6500};
inline constexpr std::chrono::milliseconds kManualHold{14000};

// The scene loops' periods.
inline constexpr double kCloneLoopPeriod = 1.2;
inline constexpr double kToolboxLoopPeriod = 1.4;
inline constexpr double kImageEditLoopPeriod = 1.4;
inline constexpr double kReplaceLoopPeriod = 1.4;
inline constexpr double kDictationLoopPeriod = 1.6;
inline constexpr double kAgenticLoopPeriod = 1.4;
inline constexpr double kCoworkLoopPeriod = 1.3;
inline constexpr double kNotesLoopPeriod = 1.4;

// How far a loop has swung towards its second value (0 … 1) `elapsed` seconds after it started;
// 0 while motion is off or before the delay has passed.
double loopPhase(bool motionEnabled, double elapsedSeconds, double periodSeconds, double delaySeconds = 0);

// The attributes bound to a loop, for its phase.
double dotScale(double phase);           // pulse and processing dots: 0.6 … 1.0
double dotOpacity(double phase);         // 0.4 … 1.0
double caretOpacity(double phase);       // 0.2 … 0.8
double waveBarHeight(double phase);      // 6 … 16
double glowStrokeOpacity(double phase);  // a glowing card's teal stroke: 0.3 … 0.7
double avatarScale(double phase);        // the clone scene's avatar: 0.92 … 1.05
// The toolbox's vertical offset over the selection: +10 (down) … −10 (up) with motion, 0 without.
double toolboxFloatOffset(bool motionEnabled, double phase);

// A repeating job on the main loop: runs `tick` every `interval` from start() until stop() or
// destruction.
class LoopTimer {
public:
    explicit LoopTimer(MainLoop& loop) : loop_(loop) {}
    ~LoopTimer() { stop(); }
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    void start(std::chrono::milliseconds interval, std::function<void()> tick);
    void stop();
    bool isActive() const { return pending_ != 0; }

private:
    void schedule();

    MainLoop& loop_;
    std::chrono::milliseconds interval_{0};
    std::function<void()> tick_;
    MainLoop::TimerId pending_ = 0;
};

// The samples of a cycling text and the one shown: the first when shown, the next on each tick
// while motion is on (wrapping), unchanged on a tick with motion off. An empty list shows nothing.
class SampleCycle {
public:
    explicit SampleCycle(std::vector<std::string> samples);

    const std::vector<std::string>& samples() const { return samples_; }
    std::size_t index() const { return index_; }
    // The sample shown; null for an empty list.
    const std::string* current() const;
    void tick(bool motionEnabled);
    void reset() { index_ = 0; }

private:
    std::vector<std::string> samples_;
    std::size_t index_ = 0;
};

// The tour's selection: a row click pins a feature, holding off auto-advance for 14 s; the
// auto-advance tick steps to the next feature (wrapping) when motion is allowed, not reduced,
// auto-advance is allowed and no hold is in force. The 6.5 s tick timer runs only while the tour
// is shown and all three allow it.
class TourSelection {
public:
    struct Options {
        bool allowsMotion = true;
        bool allowAutoAdvance = false;
        bool reduceMotion = false;
    };
    TourSelection(MainLoop& loop, std::size_t featureCount, Options options);

    int selection() const { return selection_; }
    // Called after every change of the selection.
    void setSelectionChanged(std::function<void(int)> handler) { changed_ = std::move(handler); }
    void pin(int featureId);
    void autoAdvanceTick();
    // The tour became visible or hidden: the tick timer follows.
    void setShown(bool shown);
    bool autoAdvanceTimerActive() const { return timer_.isActive(); }
    std::chrono::milliseconds manualHoldUntil() const { return holdUntil_; }

private:
    bool autoAdvanceAllowed() const;
    void select(int id);

    MainLoop& loop_;
    std::size_t count_;
    Options options_;
    int selection_ = 0;
    std::chrono::milliseconds holdUntil_;
    LoopTimer timer_;
    std::function<void(int)> changed_;
};

// One frame clock per tour window: while the window is shown (and not minimised) and at least one
// moving widget with motion on is registered, it wakes every `interval` and calls every registered
// repaint. Otherwise no timer is pending.
class FrameClock {
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{33};

    explicit FrameClock(MainLoop& loop, std::chrono::milliseconds interval = kDefaultInterval);
    ~FrameClock();
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    MainLoop& loop() const { return loop_; }
    // Seconds on the loop's clock.
    double seconds() const;

    // Keeps a repaint registered while alive; harmless when it outlives the clock.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { reset(); }
        void reset();
        explicit operator bool() const { return clock_ != nullptr; }

    private:
        friend class FrameClock;
        Registration(FrameClock* clock, std::uint64_t id) : clock_(clock), alive_(clock->alive_), id_(id) {}
        FrameClock* clock_ = nullptr;
        std::weak_ptr<bool> alive_;
        std::uint64_t id_ = 0;
    };
    [[nodiscard]] Registration add(std::function<void()> repaint);

    void setWindowShown(bool shown);
    bool isRunning() const { return pending_ != 0; }
    std::size_t movers() const { return repaints_.size(); }
    // Frames delivered so far.
    std::size_t frames() const { return frames_; }

private:
    void remove(std::uint64_t id);
    void update();
    void frame();

    MainLoop& loop_;
    std::chrono::milliseconds interval_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool shown_ = false;
    std::map<std::uint64_t, std::function<void()>> repaints_;
    std::uint64_t nextId_ = 1;
    MainLoop::TimerId pending_ = 0;
    std::size_t frames_ = 0;
};

}  // namespace corvanta::showcase
