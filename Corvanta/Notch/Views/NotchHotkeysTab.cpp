#include "Notch/Views/NotchHotkeysTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Kit/Views/KitAccessibility.h"
#include "Notch/NotchSpring.h"
#include "Notch/NotchTheme.h"
#include "Notch/Views/NotchTabParts.h"

namespace corvanta {

namespace {

constexpr int kSpringMilliseconds = 600;  // the spring has settled well before this

double springEasing(double t) {
    return springProgress(t * kSpringMilliseconds / 1000.0, NotchSwitch::kSpringResponse, NotchSwitch::kSpringDamping);
}

}  // namespace

NotchSwitch::NotchSwitch(QWidget* parent) : QAbstractButton(parent), animation_(new QVariantAnimation(this)) {
    setFixedSize(44, 26);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // A Tab stop like the island's tabs (a click leaves the focus where it was), with the ring.
    setFocusPolicy(Qt::TabFocus);
    makeKeyboardButton(*this);
    showFocusRing(*this, [] {
        QPainterPath track;
        track.addRoundedRect(QRectF(0, 0, 44, 26), 13, 13);
        return track;
    });
    animation_->setDuration(kSpringMilliseconds);
    QEasingCurve curve;
    curve.setCustomType(springEasing);
    animation_->setEasingCurve(curve);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knob_ = value.toDouble();
        update();
    });
}

void NotchSwitch::setOn(bool on) {
    if (on == isChecked()) return;
    setChecked(on);
    animation_->stop();
    const double target = on ? 1.0 : 0.0;
    if (!isVisible()) {
        knob_ = target;
        update();
        return;
    }
    animation_->setStartValue(knob_);
    animation_->setEndValue(target);
    animation_->start();
    update();
}

void NotchSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, 44, 26);
    const bool on = isChecked();
    QColor fill = on ? QColor(52, 199, 89) : QColor(255, 59, 48);
    if (!on) fill.setAlphaF(0.6f);
    if (!isEnabled()) fill.setAlphaF(fill.alphaF() * 0.4f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, 13, 13);
    const double offset = -9 + 18 * knob_;
    const QPointF centre = track.center() + QPointF(offset, 0);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(centre, 11, 11);
}

NotchToggleLine::NotchToggleLine(const QString& title, Binding isOn, QWidget* parent)
    : QWidget(parent), isOn_(std::move(isOn)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    title_ = notchLabel(title, 12, QFont::Medium, NotchTheme::currentPalette().textPrimary, this);
    toggle_ = new NotchSwitch(this);
    toggle_->setAccessibleName(title);
    connect(toggle_, &QAbstractButton::clicked, this, [this] {
        if (isOn_.get && isOn_.set) isOn_.set(!isOn_.get());
    });
    line->addWidget(title_);
    line->addStretch(1);
    line->addWidget(toggle_);
    refresh();
}

void NotchToggleLine::refresh() {
    if (isOn_.get) toggle_->setOn(isOn_.get());
}

NotchHotkeysTab::NotchHotkeysTab(NotchHotkeysModel& model, bool isEnglish, QWidget* parent)
    : QWidget(parent), model_(model) {
    QWidget* content = addTabScrollContent(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    for (const NotchHotkeyRow row : kNotchHotkeyRows) {
        auto* line = new NotchToggleLine(
            QString::fromStdString(NotchHotkeysModel::title(row, isEnglish)),
            {[this, row] { return model_.isOn(row); }, [this, row](bool on) { model_.set(row, on); }}, content);
        line->toggle()->setEnabled(model_.isAvailable(row));
        column->addWidget(line);
        lines_[row] = line;
    }
    column->addStretch(1);
    // The switches follow the settings, whoever changed them (the dashboard included).
    subscription_ = model_.observe([this] { refresh(); });
    refresh();
}

NotchHotkeysTab::~NotchHotkeysTab() = default;

void NotchHotkeysTab::refresh() {
    for (const auto& [row, line] : lines_) line->refresh();
}

}  // namespace corvanta
