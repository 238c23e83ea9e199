#pragma once

#include <QRectF>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/MainLoop.h"
#include "Input/Views/HotkeyToastView.h"
#include "Kit/Views/FloatingPanel.h"

namespace corvanta {

// Owns the toast's panel: created on the first show and reused, placed 80 pt below the top of the
// visible frame of the screen under the pointer, faded in over 0.12 s, kept 1.4 s after the most
// recent show, then faded out over 0.18 s and hidden. A show that arrives while it fades out
// brings it back for a full 1.4 s.
class HotkeyToastController {
public:
    static constexpr double kTopMargin = 80;
    static constexpr std::chrono::milliseconds kFadeIn{120};
    static constexpr std::chrono::milliseconds kVisibleFor{1400};
    static constexpr std::chrono::milliseconds kFadeOut{180};

    explicit HotkeyToastController(MainLoop& loop, hud::ScreenLocator screenLocator = hud::visibleFrameUnderPointer);
    ~HotkeyToastController();
    HotkeyToastController(const HotkeyToastController&) = delete;
    HotkeyToastController& operator=(const HotkeyToastController&) = delete;

    // Callable from any thread; returns at once. The toast is shown on the loop soon after, unless
    // this controller is gone by then.
    void showHotkeyStatus(bool isEnabled);

    // ---- What the toast looks like now ----
    HotkeyToastView* panel() const { return panel_.get(); }
    bool isShown() const;
    double opacity() const { return opacity_; }
    QRectF panelFrame() const { return frame_; }

private:
    void present(bool isEnabled);
    void position();
    void scheduleHide();
    void hide();
    // Moves the opacity to `target` over `duration` in frame steps on the loop, then runs `done`.
    // A newer fade replaces it.
    void fadeTo(double target, std::chrono::milliseconds duration, std::function<void()> done);
    void fadeStep(std::uint64_t fade, double from, double target, std::chrono::milliseconds startedAt,
                  std::chrono::milliseconds duration, const std::function<void()>& done);
    void setOpacity(double opacity);

    MainLoop& loop_;
    hud::ScreenLocator screenLocator_;
    std::unique_ptr<HotkeyToastView> panel_;
    QRectF frame_;
    double opacity_ = 0;
    std::optional<MainLoop::TimerId> hideTimer_;
    std::optional<MainLoop::TimerId> fadeTimer_;
    std::uint64_t fadeGeneration_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace corvanta
