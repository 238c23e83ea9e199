#include "Input/Views/HotkeyToastController.h"

#include <algorithm>
#include <utility>

#include "Input/Views/HudPainting.h"

namespace corvanta {

namespace {

constexpr int kFrameIntervalMs = 16;

}  // namespace

HotkeyToastController::HotkeyToastController(MainLoop& loop, hud::ScreenLocator screenLocator)
    : loop_(loop), screenLocator_(std::move(screenLocator)) {}

HotkeyToastController::~HotkeyToastController() {
    if (hideTimer_) loop_.cancel(*hideTimer_);
    if (fadeTimer_) loop_.cancel(*fadeTimer_);
}

void HotkeyToastController::showHotkeyStatus(bool isEnabled) {
    loop_.link()->post([weak = std::weak_ptr<int>(alive_), this, isEnabled] {
        if (weak.lock()) present(isEnabled);
    });
}

bool HotkeyToastController::isShown() const { return panel_ && panel_->isVisible(); }

void HotkeyToastController::present(bool isEnabled) {
    if (!panel_) {
        panel_ = std::make_unique<HotkeyToastView>();
        hud::configureFloatingPanel(*panel_);
        frame_ = QRectF(0, 0, HotkeyToastView::kWidth, HotkeyToastView::kHeight);
    }
    panel_->present(isEnabled);
    position();
    setOpacity(0);
    panel_->show();
    panel_->raise();
    fadeTo(1, kFadeIn, {});
    scheduleHide();
}

void HotkeyToastController::position() {
    // No screen at all: placed from an empty frame at the origin.
    const QRectF visible = screenLocator_().value_or(QRectF());
    frame_.moveTopLeft(QPointF(visible.center().x() - frame_.width() * 0.5, visible.top() + kTopMargin));
    panel_->setGeometry(hud::pixelRect(frame_));
}

void HotkeyToastController::scheduleHide() {
    if (hideTimer_) loop_.cancel(*hideTimer_);
    hideTimer_ = loop_.postAfter(kVisibleFor, [weak = std::weak_ptr<int>(alive_), this] {
        if (!weak.lock()) return;
        hideTimer_.reset();
        hide();
    });
}

void HotkeyToastController::hide() {
    if (!panel_) return;
    fadeTo(0, kFadeOut, [this] { panel_->hide(); });
}

void HotkeyToastController::fadeTo(double target, std::chrono::milliseconds duration, std::function<void()> done) {
    if (fadeTimer_) loop_.cancel(*fadeTimer_);
    fadeTimer_.reset();
    fadeStep(++fadeGeneration_, opacity_, target, loop_.now(), duration, done);
}

void HotkeyToastController::fadeStep(std::uint64_t fade, double from, double target,
                                     std::chrono::milliseconds startedAt, std::chrono::milliseconds duration,
                                     const std::function<void()>& done) {
    if (fade != fadeGeneration_) return;
    const double progress =
        duration.count() <= 0
            ? 1.0
            : std::clamp(static_cast<double>((loop_.now() - startedAt).count()) / static_cast<double>(duration.count()),
                         0.0, 1.0);
    setOpacity(mix(from, target, progress));
    if (progress >= 1) {
        fadeTimer_.reset();
        if (done) done();
        return;
    }
    // Frame steps, the last one landing exactly at the end of the fade.
    const auto remaining = duration - (loop_.now() - startedAt);
    const auto step = std::min(std::chrono::milliseconds(kFrameIntervalMs), remaining);
    fadeTimer_ = loop_.postAfter(step,
                                 [weak = std::weak_ptr<int>(alive_), this, fade, from, target, startedAt, duration,
                                  done] {
                                     if (weak.lock()) fadeStep(fade, from, target, startedAt, duration, done);
                                 });
}

void HotkeyToastController::setOpacity(double opacity) {
    opacity_ = opacity;
    if (panel_) panel_->setWindowOpacity(opacity);
}

}  // namespace corvanta
