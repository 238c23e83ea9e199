#include "Input/Views/InputHudController.h"

#include <algorithm>
#include <utility>

#include "Input/HudStyle.h"
#include "Input/Views/InputHudView.h"

namespace corvanta {

InputHudController::InputHudController(MainLoop& loop, std::shared_ptr<InputHudModel> model,
                                       std::shared_ptr<StorageManager> storage, hud::ScreenLocator screenLocator)
    : loop_(loop), model_(std::move(model)), storage_(std::move(storage)), screenLocator_(std::move(screenLocator)) {
    later([](InputHudController& self) {
        self.createPanel();
        self.bindToModel();
    });
}

InputHudController::~InputHudController() = default;

void InputHudController::later(std::function<void(InputHudController&)> job) {
    loop_.post([weak = std::weak_ptr<int>(alive_), this, job = std::move(job)] {
        if (weak.lock()) job(*this);
    });
}

void InputHudController::createPanel() {
    panel_ = std::make_unique<InputHudView>(model_, storage_);
    hud::configureFloatingPanel(*panel_);
    panel_->setGeometry(hud::pixelRect(frame_));
}

void InputHudController::bindToModel() {
    // The panel follows a state change at once: it must be on screen within the frame of the
    // hotkey press. The model publishes the trigger before the state.
    subscriptions_.push_back(
        model_->currentState().subscribe([this](const InputState& state) { handleState(state); }));
    subscriptions_.push_back(model_->isDictationRefining().subscribe([this](bool) {
        later([](InputHudController& self) { self.handleRefiningChange(); });
    }));
    auto lastScale = std::make_shared<std::optional<double>>();
    subscriptions_.push_back(storage_->subscribeSettings([this, lastScale](const AppSettings& settings) {
        if (*lastScale == settings.inputHudScale) return;
        *lastScale = settings.inputHudScale;
        later([](InputHudController& self) { self.resizePanel(self.effectiveDisplayState()); });
    }));
}

void InputHudController::setStatusIconSink(StatusIconSink* sink) {
    statusIcon_ = sink;
    updateStatusIcon(effectiveDisplayState());
}

InputState InputHudController::effectiveDisplayState() const {
    return hud::displayState(model_->currentState().value(), model_->isDictationRefining().value());
}

bool InputHudController::isPanelShown() const { return panel_ && panel_->isVisible(); }

void InputHudController::handleState(const InputState& delivered) {
    using Kind = InputState::Kind;
    const InputState shown = effectiveDisplayState();
    resizePanel(shown);
    switch (delivered.kind) {
        case Kind::idle:
            if (model_->isDictationRefining().value()) showPanel();
            else hidePanel();
            break;
        case Kind::listening:
        case Kind::recordingVideo: showPanel(); break;
        case Kind::listeningVoice:
            // Dictation shows its bars; a spoken instruction stays out of sight until it is processed.
            if (model_->activeTrigger().value() == InputTrigger::voiceDictation) showPanel();
            else hidePanel();
            break;
        case Kind::processing:
            if (!isPanelShown()) showPanel();
            break;
        case Kind::completed:
        case Kind::error: break;
    }
    updateStatusIcon(shown);
    if (delivered.kind == Kind::completed || delivered.kind == Kind::error) {
        // Not cancelled by later results: each one checks the state again when it fires.
        loop_.postAfter(kResetDelay, [weak = std::weak_ptr<int>(alive_), this] {
            if (weak.lock()) resetAfterResult();
        });
    }
}

void InputHudController::resetAfterResult() {
    const InputState::Kind kind = model_->currentState().value().kind;
    if (kind == InputState::Kind::completed || kind == InputState::Kind::error) model_->resetToIdle();
}

void InputHudController::handleRefiningChange() {
    const InputState shown = effectiveDisplayState();
    resizePanel(shown);
    if (model_->currentState().value().kind == InputState::Kind::idle) {
        if (model_->isDictationRefining().value()) showPanel();
        else hidePanel();
    }
    updateStatusIcon(shown);
}

void InputHudController::resizePanel(const InputState& shown) {
    const double scale = hud::clampedScale(storage_->settings().inputHudScale);
    const double height = shown.kind == InputState::Kind::listeningVoice ? kVoiceHeight : kBaseHeight;
    const QSizeF size(kBaseWidth * scale, height * scale);
    if (panel_ && frame_.size() == size) return;
    frame_.setSize(size);
    if (panel_) panel_->setGeometry(hud::pixelRect(frame_));
    positionPanel();
}

void InputHudController::positionPanel() {
    if (!panel_) return;
    const std::optional<QRectF> visible = screenLocator_();
    if (!visible) return;
    const double w = frame_.width();
    const double h = frame_.height();
    // Centred above the bottom margin, kept inside the visible frame; when the panel is larger
    // than the frame its left and top edges stay inside.
    const double x = std::min(std::max(visible->center().x() - w * 0.5, visible->left()), visible->right() - w);
    const double y = std::max(std::min(visible->bottom() - kBottomMargin - h, visible->bottom() - h), visible->top());
    frame_.moveTopLeft(QPointF(x, y));
    panel_->setGeometry(hud::pixelRect(frame_));
}

void InputHudController::showPanel() {
    positionPanel();
    panel_->show();
}

void InputHudController::hidePanel() { panel_->hide(); }

void InputHudController::updateStatusIcon(const InputState& shown) {
    if (statusIcon_ != nullptr) statusIcon_->setStatusSymbol(std::string(hud::statusSymbolName(shown.kind)));
}

}  // namespace corvanta
