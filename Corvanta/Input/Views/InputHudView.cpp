#include "Input/Views/InputHudView.h"

#include <QPainter>

#include <utility>

namespace corvanta {

namespace {

// Subscribes to the changes after the current value (a change handler never sees the value the
// view came on screen with).
template <class T, class Handler>
Subscription subscribeToChanges(Published<T>& published, Handler handler) {
    auto isInitial = std::make_shared<bool>(true);
    return published.subscribe([isInitial, handler = std::move(handler)](const T& value) {
        if (std::exchange(*isInitial, false)) return;
        handler(value);
    });
}

constexpr double kTypingTurnSeconds = 3.2;
constexpr double kProcessingTurnSeconds = 1.6;

}  // namespace

InputHudView::InputHudView(std::shared_ptr<InputHudModel> model, std::shared_ptr<StorageManager> storage,
                           QWidget* parent)
    : QWidget(parent), model_(std::move(model)), storage_(std::move(storage)) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&backgroundImage_, &hud::HudImage::changed, this, qOverload<>(&QWidget::update));
    connect(&symbolImage_, &hud::HudImage::changed, this, qOverload<>(&QWidget::update));

    // Coming on screen.
    applyAnimations();
    if (model_->currentState().value().kind == InputState::Kind::listeningVoice &&
        model_->activeTrigger().value() == InputTrigger::voiceDictation)
        replayStartBurst();
    reloadImages(storage_->settings(), true);

    subscriptions_.push_back(subscribeToChanges(model_->currentState(), [this](const InputState& state) {
        applyAnimations();
        if (state.kind == InputState::Kind::listeningVoice &&
            model_->activeTrigger().value() == InputTrigger::voiceDictation)
            replayStartBurst();
        update();
    }));
    subscriptions_.push_back(
        subscribeToChanges(model_->activeTrigger(), [this](const std::optional<InputTrigger>& trigger) {
            if (trigger == InputTrigger::voiceDictation &&
                model_->currentState().value().kind == InputState::Kind::listeningVoice)
                replayStartBurst();
            update();
        }));
    subscriptions_.push_back(subscribeToChanges(model_->isDictationRefining(), [this](bool) {
        applyAnimations();
        update();
    }));
    subscriptions_.push_back(subscribeToChanges(model_->currentTranscript(), [this](const std::string&) { update(); }));
    subscriptions_.push_back(storage_->subscribeSettings([this](const AppSettings& settings) {
        reloadImages(settings, false);
        update();
    }));
}

InputHudView::~InputHudView() = default;

void InputHudView::setClock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock(hud::hudSecondsNow);
    applyAnimations();
    update();
}

InputState InputHudView::shownState() const {
    return hud::displayState(model_->currentState().value(), model_->isDictationRefining().value());
}

void InputHudView::applyAnimations() {
    using Kind = InputState::Kind;
    const Kind kind = shownState().kind;
    switch (kind) {
        case Kind::listening:
        case Kind::listeningVoice:
        case Kind::recordingVideo: motion_.start(now(), kTypingTurnSeconds); break;
        case Kind::processing: motion_.start(now(), kProcessingTurnSeconds); break;
        case Kind::idle:
        case Kind::completed:
        case Kind::error: motion_.stop(); break;
    }
    if (kind == Kind::listeningVoice) waveformStartedAt_ = now();
}

void InputHudView::replayStartBurst() {
    burstStartedAt_ = now();
    ++startBurstCount_;
}

void InputHudView::reloadImages(const AppSettings& settings, bool force) {
    if (force || settings.inputHudBackgroundImagePath != backgroundPath_) {
        backgroundPath_ = settings.inputHudBackgroundImagePath;
        backgroundImage_.load(storage_->inputHudBackgroundImageURL());
    }
    if (force || settings.inputHudSymbolImagePath != symbolPath_) {
        symbolPath_ = settings.inputHudSymbolImagePath;
        symbolImage_.load(storage_->inputHudSymbolImageURL());
    }
}

hud::HudCardLook InputHudView::cardLook() const {
    const AppSettings& settings = storage_->settings();
    const InputState& current = model_->currentState().value();
    const hud::HudContent content = hud::hudContent(current, model_->activeTrigger().value(),
                                                    model_->isDictationRefining().value(), settings);
    const hud::HudColors colors = hud::hudColors(settings);
    const double t = now();

    hud::HudCardLook look;
    look.background = {backgroundImage_.frame(), colors.background,   colors.text,
                       colors.glow,              motion_.pulse(t),    hud::kCardCornerRadius,
                       hud::glowAngleAt(t)};
    look.orb.iconName = content.iconName;
    look.orb.showsWaveform = content.showsWaveform;
    look.orb.rotation = motion_.rotation(t);
    look.orb.pulse = motion_.pulse(t);
    if (content.showsStartEffect && burstStartedAt_) look.orb.burstElapsed = t - *burstStartedAt_;
    look.orb.waveformElapsed = t - waveformStartedAt_;
    look.orb.accent = colors.text;
    look.orb.customSymbol = hud::customSymbolContent(settings, symbolImage_.frame());
    look.text = colors.text;
    look.title = QString::fromStdString(content.title);
    if (content.subtitle) look.subtitle = QString::fromStdString(*content.subtitle);
    const std::string& transcript = model_->currentTranscript().value();
    if (hud::showsTranscript(current, transcript)) look.transcript = QString::fromStdString(transcript);
    look.shadow = {QColor(0, 0, 0, 71), 10, QPointF(0, 6)};  // black at 0.28
    return look;
}

QRectF InputHudView::cardFrame() const {
    const double scale = hud::clampedScale(storage_->settings().inputHudScale);
    const QSizeF size(hud::kCardWidth * scale, hud::hudCardHeight(cardLook()) * scale);
    const QPointF centre = QRectF(rect()).center();
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

void InputHudView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    hud::paintCentredHudCard(painter, QRectF(rect()), hud::kCardWidth, hud::clampedScale(storage_->settings().inputHudScale),
                             cardLook());
}

}  // namespace corvanta
