#include "Settings/Views/PermissionCards.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/Easing.h"
#include "Foundation/QtText.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/KitAccessibility.h"
#include "Localization/UIText.h"

namespace corvanta {

namespace {

constexpr int kCardPadding = 16;  // the default padding around a card's contents
constexpr double kPulseSeconds = 1.2;
constexpr double kPulseCircle = 42;
// The circle's scale at the two ends of a swing.
constexpr double kPulseSmallest = 0.94;
constexpr double kPulseLargest = 1.05;
// The pulse's frames: never more than 30 a second, never less than one.
constexpr int kShortestFrameMs = 33;
constexpr int kLongestFrameMs = 1000;
// The room round a plain text button's text, wider than the focus ring.
constexpr int kPlainPaddingX = kFocusRingWidth + 4;
constexpr int kPlainPaddingY = kFocusRingWidth + 1;

QFont boldCaption() { return withWeight(dashboardCaptionFont(), QFont::Bold); }

ShadowSpec capsuleShadow() { return {withOpacity(currentPalette().accent, 0.45), 6, QPointF()}; }

// A bare text button that takes no style of its own. It keeps room round its text for the focus
// ring, which is drawn inside its bounds.
class PlainTextButton final : public QAbstractButton {
public:
    PlainTextButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setFont(boldCaption());
        setCursor(Qt::PointingHandCursor);
        makeKeyboardButton(*this);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 + 2 * kPlainPaddingX,
                static_cast<int>(std::ceil(metrics.height())) + 2 * kPlainPaddingY};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(currentPalette().textSecondary);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The "Granted" badge: bold caption in the success colour, padded 10 × 4, on a success plate at
// 0.2 with corners of 8.
class SuccessBadge final : public ShrinkingLabel {
public:
    SuccessBadge(const QString& text, QWidget* parent) : ShrinkingLabel(text, boldCaption(), 1.0, parent) {
        setContentsMargins(10, 4, 10, 4);
        setColor(&DashboardThemePalette::success);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(currentPalette().success, 0.2));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        ShrinkingLabel::paintEvent(event);
    }
};

}  // namespace

// ---- Capsule button --------------------------------------------------------------------------

GradientCapsuleButton::GradientCapsuleButton(const QString& text, Look look, QWidget* parent)
    : QAbstractButton(parent), look_(look) {
    setText(text);
    setFont(boldCaption());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    makeKeyboardButton(*this);
    // The ring follows the capsule, inside the room kept for its shadow.
    showFocusRing(*this, [this] {
        QPainterPath shape;
        const QRectF capsule = capsuleRect();
        shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        return shape;
    });
}

QMargins GradientCapsuleButton::shadowRoom() const {
    return look_.shadowed ? shadowMargins(capsuleShadow()) : QMargins();
}

QSize GradientCapsuleButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const QMargins room = shadowRoom();
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * look_.horizontalPadding)) + room.left() +
                room.right(),
            static_cast<int>(std::ceil(metrics.height() + 2 * look_.verticalPadding)) + room.top() + room.bottom()};
}

QRectF GradientCapsuleButton::capsuleRect() const { return QRectF(rect().marginsRemoved(shadowRoom())); }

bool GradientCapsuleButton::hitButton(const QPoint& position) const { return capsuleRect().contains(position); }

void GradientCapsuleButton::paintEvent(QPaintEvent* /*event*/) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = capsuleRect();
    const double radius = capsule.height() / 2;
    if (look_.shadowed) ShadowCache::shared().paint(painter, capsule, radius, capsuleShadow());
    QPainterPath shape;
    shape.addRoundedRect(capsule, radius, radius);
    QLinearGradient fill(capsule.topLeft(), capsule.topRight());
    fill.setColorAt(0, palette.accent);
    fill.setColorAt(1, palette.accentSoft);
    painter.fillPath(shape, fill);
    if (look_.outlined) {
        QPainterPath ring;
        const QRectF inset = capsule.adjusted(0.5, 0.5, -0.5, -0.5);
        ring.addRoundedRect(inset, inset.height() / 2, inset.height() / 2);
        painter.strokePath(ring, QPen(withOpacity(Qt::white, 0.45), 1));
    }
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(capsule, Qt::AlignCenter, text());
}

// ---- Permission card -------------------------------------------------------------------------

PermissionCard::PermissionCard(const QString& title, const QString& description, bool /*isEnglish*/, bool isGranted,
                               std::function<void()> action, QWidget* parent)
    : GlassCardBackground(18, false, parent),
      action_(std::move(action)),
      granted_(isGranted),
      grantButton_(new GradientCapsuleButton(qt(uitext::grant()), {14, 6, true, true}, this)),
      badge_(new SuccessBadge(qt(uitext::granted()), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLabel = new ShrinkingLabel(title, dashboardCardTitleFont(), 0.85, this);
    titleLabel->setColor(&DashboardThemePalette::textPrimary);
    auto* descriptionLabel = new WrappedLabel(description, dashboardCardSubtitleFont(), 2, this);
    descriptionLabel->setColor(&DashboardThemePalette::textSecondary);
    texts->addWidget(titleLabel);
    texts->addWidget(descriptionLabel);
    row->addLayout(texts, 1);

    row->addWidget(badge_, 0, Qt::AlignVCenter);
    row->addWidget(grantButton_, 0, Qt::AlignVCenter);
    connect(grantButton_, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
    setGranted(isGranted);
}

void PermissionCard::setGranted(bool granted) {
    granted_ = granted;
    badge_->setVisible(granted);
    grantButton_->setVisible(!granted);
}

// ---- Pulse -----------------------------------------------------------------------------------

PulsingSymbol::PulsingSymbol(std::string icon, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), clock_(steadySeconds) {
    setFixedSize(sizeHint());
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        update();
        scheduleFrame();
    });
}

void PulsingSymbol::setIcon(std::string icon) {
    icon_ = std::move(icon);
    update();
}

void PulsingSymbol::setClock(KitClock clock) { clock_ = clock ? std::move(clock) : KitClock(steadySeconds); }

QSize PulsingSymbol::sizeHint() const {
    // Room for the circle at its largest.
    const int side = static_cast<int>(std::ceil(kPulseCircle * kPulseLargest));
    return {side, side};
}

double PulsingSymbol::pulseLevel() const {
    return startedAt_ ? oscillation(clock_() - *startedAt_, kPulseSeconds) : 0;
}

void PulsingSymbol::scheduleFrame() {
    if (!startedAt_ || !isVisible()) return;
    // The level that moves the circle's edge a quarter of a device pixel: finer steps change no
    // pixel the eye can tell apart, so the circle breathes with a few frames a second mid-swing
    // and fewer near the turns.
    const double radiusTravel = kPulseCircle * (kPulseLargest - kPulseSmallest) / 2 * std::max(1.0, devicePixelRatioF());
    const double elapsed = clock_() - *startedAt_;
    const double wait = nextOscillationChange(elapsed, kPulseSeconds, 0.25 / radiusTravel) - elapsed;
    timer_.start(std::clamp(static_cast<int>(std::ceil(wait * 1000)), kShortestFrameMs, kLongestFrameMs));
}

void PulsingSymbol::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!startedAt_) startedAt_ = clock_();
    scheduleFrame();
}

void PulsingSymbol::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void PulsingSymbol::paintEvent(QPaintEvent* /*event*/) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double level = pulseLevel();
    const double scale = mix(kPulseSmallest, kPulseLargest, level);
    const double opacity = 0.7 + 0.3 * level;
    const QPointF centre = QRectF(rect()).center();
    const double diameter = kPulseCircle * scale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(palette.accent, 0.2 * opacity));
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
    const QRectF symbol(centre.x() - kPulseCircle / 2, centre.y() - kPulseCircle / 2, kPulseCircle, kPulseCircle);
    paintSymbol(painter, symbol, icon_, 13, QFont::Normal, palette.accent);
}

// ---- Guide -----------------------------------------------------------------------------------

PermissionsGuideCard::PermissionsGuideCard(bool /*isEnglish*/, Actions actions, int stepIndex, QWidget* parent)
    : GlassCardBackground(18, true, parent),
      actions_(std::move(actions)),
      stepIndex_(stepIndex),
      stepBlock_(new QWidget(this)),
      transition_(new SlideTransition(this)),
      counter_(new ShrinkingLabel({}, boldCaption(), 1.0, this)),
      pulse_(new PulsingSymbol("", this)),
      stepTitle_(new ShrinkingLabel({}, withWeight(dashboardBodyFont(), QFont::DemiBold), 1.0, this)),
      stepDescription_(new WrappedLabel({}, dashboardCaptionFont(), 0, this)),
      openSettings_(new GradientCapsuleButton(qt(uitext::openSettings()), {14, 6, true, false}, this)),
      back_(new PlainTextButton(qt(uitext::back()), this)),
      next_(new GradientCapsuleButton(qt(uitext::next()), {12, 6, false, false}, this)),
      finish_(new GradientCapsuleButton(qt(uitext::finish()), {12, 6, false, false}, this)) {
    const QMargins room = contentsMargins();
    setMaximumWidth(360 + room.left() + room.right());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* headings = new QVBoxLayout;
    headings->setSpacing(4);
    auto* title = new ShrinkingLabel(qt(uitext::permissionsGuide()), dashboardTitleFont(), 1.0, this);
    title->setColor(&DashboardThemePalette::textPrimary);
    auto* subtitle = new WrappedLabel(qt(uitext::followTheseStepsToUnlock()), dashboardCaptionFont(), 0, this);
    subtitle->setColor(&DashboardThemePalette::textSecondary);
    headings->addWidget(title);
    headings->addWidget(subtitle);
    header->addLayout(headings, 1);
    counter_->setColor(&DashboardThemePalette::accent);
    header->addWidget(counter_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* step = new QVBoxLayout(stepBlock_);
    step->setContentsMargins(0, 0, 0, 0);
    step->setSpacing(10);
    auto* stepRow = new QHBoxLayout;
    stepRow->setSpacing(12);
    stepRow->addWidget(pulse_, 0, Qt::AlignVCenter);
    auto* stepTexts = new QVBoxLayout;
    stepTexts->setSpacing(4);
    stepTitle_->setColor(&DashboardThemePalette::textPrimary);
    stepDescription_->setColor(&DashboardThemePalette::textSecondary);
    stepTexts->addWidget(stepTitle_);
    stepTexts->addWidget(stepDescription_);
    stepRow->addLayout(stepTexts, 1);
    step->addLayout(stepRow);
    step->addWidget(openSettings_, 0, Qt::AlignLeft);
    QSizePolicy keepsRoom = stepBlock_->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    stepBlock_->setSizePolicy(keepsRoom);
    column->addWidget(stepBlock_);
    transition_->hide();
    connect(transition_, &SlideTransition::finished, this, [this] {
        transition_->hide();
        stepBlock_->show();
    });

    auto* navigation = new QHBoxLayout;
    navigation->addWidget(back_);
    navigation->addStretch(1);
    navigation->addWidget(next_);
    navigation->addWidget(finish_);
    column->addLayout(navigation);

    connect(openSettings_, &QAbstractButton::clicked, this, [this] {
        if (const auto action = currentStep().action) action();
    });
    connect(back_, &QAbstractButton::clicked, this, [this] { goToStep(stepIndex_ - 1); });
    connect(next_, &QAbstractButton::clicked, this, [this] { goToStep(stepIndex_ + 1); });
    connect(finish_, &QAbstractButton::clicked, this, [this] {
        if (actions_.onDismiss) actions_.onDismiss();
    });
    showStep();
}

PermissionsGuideCard::~PermissionsGuideCard() {
    // The slide finishes when it is hidden, which happens while the base widget tears it down.
    disconnect(transition_, nullptr, this, nullptr);
}

std::array<GuideStep, PermissionsGuideCard::kStepCount> PermissionsGuideCard::steps() const {
    return {{
        {"hand.raised.fill", qt(uitext::accessibility()), qt(uitext::requiredToReadAndInsertText()),
         actions_.onAccessibility},
        {"rectangle.on.rectangle.angled", qt(uitext::screenRecording()), qt(uitext::requiredToCaptureScreenshots()),
         actions_.onScreenRecording},
        {"mic.fill", qt(uitext::microphone()), qt(uitext::requiredForVoiceRecording()), actions_.onMicrophone},
    }};
}

GuideStep PermissionsGuideCard::currentStep() const {
    return steps()[static_cast<std::size_t>(std::clamp(stepIndex_, 0, kStepCount - 1))];
}

QString PermissionsGuideCard::counterText() const { return counter_->text(); }

void PermissionsGuideCard::setClock(KitClock clock) {
    pulse_->setClock(clock);
    transition_->setClock(std::move(clock));
}

namespace {
// What a widget's children draw, over transparency (no window background).
QPixmap snapshot(QWidget& widget) {
    const double ratio = widget.devicePixelRatioF();
    QPixmap picture(widget.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}
}  // namespace

void PermissionsGuideCard::goToStep(int index) {
    if (!isVisible()) {
        stepIndex_ = index;
        showStep();
        return;
    }
    const QPixmap outgoing = snapshot(*stepBlock_);
    stepIndex_ = index;
    showStep();
    const QPixmap incoming = snapshot(*stepBlock_);
    stepBlock_->hide();
    transition_->start(stepBlock_->geometry(), outgoing, incoming);
    // The focus stays on the button pressed (or the one that leads on), so a screen reader hears of
    // the new step through an announcement.
    announce(*this, stepAnnouncement());
}

QString PermissionsGuideCard::stepAnnouncement() const {
    const GuideStep step = currentStep();
    return counter_->text() + QStringLiteral(", ") + step.title + QStringLiteral(", ") + step.description;
}

// ---- Step transition -------------------------------------------------------------------------

SlideTransition::SlideTransition(QWidget* parent, double duration)
    : QWidget(parent), duration_(duration), clock_(steadySeconds) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        update();
        if (progress() >= 1) {
            timer_.stop();
            emit finished();
        }
    });
}

void SlideTransition::setClock(KitClock clock) { clock_ = clock ? std::move(clock) : KitClock(steadySeconds); }

void SlideTransition::start(const QRect& area, QPixmap outgoing, QPixmap incoming) {
    outgoing_ = std::move(outgoing);
    incoming_ = std::move(incoming);
    startedAt_ = clock_();
    setGeometry(area);
    show();
    raise();
    timer_.start();
    update();
}

double SlideTransition::progress() const {
    return duration_ > 0 ? std::clamp((clock_() - startedAt_) / duration_, 0.0, 1.0) : 1.0;
}

void SlideTransition::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden mid-move (the card went away): the move ends where it was going.
    if (!timer_.isActive()) return;
    timer_.stop();
    emit finished();
}

void SlideTransition::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const double t = easeInOut(progress());
    const double travel = width();
    painter.setOpacity(1 - t);
    painter.drawPixmap(QPointF(-t * travel, 0), outgoing_);
    painter.setOpacity(t);
    painter.drawPixmap(QPointF((1 - t) * travel, 0), incoming_);
}

void PermissionsGuideCard::showStep() {
    const GuideStep step = currentStep();
    counter_->setText(qt(uitext::stepProgress(stepIndex_ + 1, kStepCount)));
    pulse_->setIcon(step.icon);
    stepTitle_->setText(step.title);
    stepDescription_->setText(step.description);
    // The step is a group named by its title: the focus entering it (its Open Settings) reads the
    // title with the button.
    nameGroup(*stepBlock_, step.title, step.description);
    const std::pair<QWidget*, bool> buttons[] = {
        {back_, stepIndex_ >= 1}, {next_, stepIndex_ <= 1}, {finish_, stepIndex_ > 1}};
    for (const auto& [button, shown] : buttons) {
        if (shown) button->setVisible(true);
    }
    // A button that goes while it holds the focus hands it to the one that leads on (Finish on the
    // last step), not to whatever follows in the Tab order (a permission's Grant).
    QWidget& onward = stepIndex_ > 1 ? static_cast<QWidget&>(*finish_) : static_cast<QWidget&>(*next_);
    for (const auto& [button, shown] : buttons) {
        if (shown) continue;
        if (button->hasFocus()) giveFocus(onward, keyboardGaveFocus(*button));
        button->setVisible(false);
    }
}

}  // namespace corvanta
