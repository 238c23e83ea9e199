#include "Input/Views/InputHudPreviewBar.h"

#include <QPainter>

#include <cmath>
#include <utility>

#include "Input/HudStyle.h"

namespace corvanta {

namespace {

constexpr double kTurnSeconds = 3.2;

}  // namespace

InputHudPreviewBar::InputHudPreviewBar(std::shared_ptr<StorageManager> storage, QWidget* parent)
    : QWidget(parent), storage_(std::move(storage)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&backgroundImage_, &hud::HudImage::changed, this, qOverload<>(&QWidget::update));
    connect(&symbolImage_, &hud::HudImage::changed, this, qOverload<>(&QWidget::update));
    motion_.start(clock_(), kTurnSeconds);
    reloadImages(storage_->settings(), true);
    settingsSubscription_ = storage_->subscribeSettings([this](const AppSettings& settings) {
        reloadImages(settings, false);
        update();
    });
}

InputHudPreviewBar::~InputHudPreviewBar() = default;

void InputHudPreviewBar::setClock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock(hud::hudSecondsNow);
    motion_.start(clock_(), kTurnSeconds);
    update();
}

void InputHudPreviewBar::reloadImages(const AppSettings& settings, bool force) {
    if (force || settings.inputHudBackgroundImagePath != backgroundPath_) {
        backgroundPath_ = settings.inputHudBackgroundImagePath;
        backgroundImage_.load(storage_->inputHudBackgroundImageURL());
    }
    if (force || settings.inputHudSymbolImagePath != symbolPath_) {
        symbolPath_ = settings.inputHudSymbolImagePath;
        symbolImage_.load(storage_->inputHudSymbolImageURL());
    }
}

hud::HudCardLook InputHudPreviewBar::cardLook() const {
    const AppSettings& settings = storage_->settings();
    const hud::HudColors colors = hud::hudColors(settings);
    const double t = clock_();
    hud::HudCardLook look;
    look.background = {backgroundImage_.frame(), colors.background, colors.text,        colors.glow,
                       motion_.pulse(t),         hud::kCardCornerRadius, hud::glowAngleAt(t)};
    look.orb.iconName = "text.cursor";
    look.orb.rotation = motion_.rotation(t);
    look.orb.pulse = motion_.pulse(t);
    look.orb.accent = colors.text;
    look.orb.customSymbol = hud::customSymbolContent(settings, symbolImage_.frame());
    look.text = colors.text;
    look.title = QString::fromStdString(settings.inputHudText(InputHudTextKey::typing));
    look.subtitle = QString::fromStdString(settings.inputHudText(InputHudTextKey::preview));
    look.shadow = {QColor(0, 0, 0, 64), 8, QPointF(0, 5)};  // black at 0.25
    return look;
}

QRectF InputHudPreviewBar::cardFrame() const {
    const double scale = hud::clampedScale(storage_->settings().inputHudScale);
    const QSizeF size(width() * scale, hud::hudCardHeight(cardLook()) * scale);
    const QPointF centre = QRectF(rect()).center();
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

QSize InputHudPreviewBar::sizeHint() const {
    return {static_cast<int>(hud::kCardWidth), static_cast<int>(std::ceil(hud::hudCardHeight(cardLook())))};
}

void InputHudPreviewBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    hud::paintCentredHudCard(painter, QRectF(rect()), width(), hud::clampedScale(storage_->settings().inputHudScale),
                             cardLook());
}

}  // namespace corvanta
