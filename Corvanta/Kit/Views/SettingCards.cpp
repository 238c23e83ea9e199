#include "Kit/Views/SettingCards.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/LabeledFields.h"

namespace corvanta {

namespace {

constexpr int kRowSpacing = 16;
constexpr int kHorizontalPadding = 16;
constexpr int kVerticalPadding = 14;
constexpr int kSwitchRoom = 48;
constexpr double kSwitchScale = 0.9;
constexpr int kSwitchTrailing = 10;

}  // namespace

void paintSymbolBadge(QPainter& painter, const QRectF& frame, std::string_view icon, const QColor& color,
                      const BadgeLook& look) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    ShadowCache::shared().paint(painter, frame, frame.width() / 2, {withOpacity(color, 0.5), look.shadowRadius, QPointF()});
    QPainterPath disc;
    disc.addEllipse(frame);
    painter.fillPath(disc, withOpacity(color, 0.18));
    painter.setPen(QPen(withOpacity(color, 0.5), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    paintSymbol(painter, frame, icon, look.symbolSize, QFont::DemiBold, color);
    painter.restore();
}

// ---- Row card --------------------------------------------------------------------------------

SettingRowCard::SettingRowCard(std::string icon, TextColor iconColor, CardTexts texts, BadgeLook badge, QWidget* parent)
    : GlassCardBackground(18, false, parent),
      icon_(std::move(icon)),
      iconColor_(std::move(iconColor)),
      badge_(badge),
      badgeSlot_(new QWidget(this)),
      title_(new ShrinkingLabel(texts.title, texts.titleFont, texts.titleMinimumScale, this)),
      row_(new QHBoxLayout(this)) {
    row_->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    row_->setSpacing(kRowSpacing);
    const int frame = static_cast<int>(std::ceil(badge.frame));
    badgeSlot_->setFixedSize(frame, frame);
    row_->addWidget(badgeSlot_, 0, Qt::AlignVCenter);

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(texts.titleSpacing);
    titleBlock->setContentsMargins(0, 0, 0, 0);
    title_->setColor(&DashboardThemePalette::textPrimary);
    titleBlock->addWidget(title_);
    if (texts.subtitle) {
        subtitle_ = new WrappedLabel(*texts.subtitle, texts.subtitleFont, 2, this);
        subtitle_->setColor(&DashboardThemePalette::textSecondary);
        titleBlock->addWidget(subtitle_);
    }
    row_->addLayout(titleBlock, 1);
}

void SettingRowCard::nameControl(QWidget& control) const {
    control.setAccessibleName(title_->text());
    if (subtitle_ != nullptr) control.setAccessibleDescription(subtitle_->text());
}

QRectF SettingRowCard::badgeRect() const { return QRectF(badgeSlot_->geometry()); }

void SettingRowCard::paintEvent(QPaintEvent* event) {
    GlassCardBackground::paintEvent(event);
    QPainter painter(this);
    paintSymbolBadge(painter, badgeRect(), icon_, resolved(iconColor_), badge_);
}

// ---- Toggle ----------------------------------------------------------------------------------

SettingCardToggle::SettingCardToggle(bool isOn, CardTexts texts, std::string icon, TextColor iconColor, QWidget* parent)
    : SettingRowCard(std::move(icon), std::move(iconColor), std::move(texts), BadgeLook{}, parent),
      switch_(new DashboardSwitch(this)) {
    const QSize track = switch_->trackSize();
    switch_->setTrackSize(QSize(static_cast<int>(std::lround(track.width() * kSwitchScale)),
                                static_cast<int>(std::lround(track.height() * kSwitchScale))));
    switch_->resize(switch_->sizeHint());
    switch_->setChecked(isOn);
    nameControl(*switch_);
    setHighlighted(isOn);
    // The switch floats over the card; this room keeps the texts from running under it.
    QMargins margins = row()->contentsMargins();
    margins.setRight(margins.right() + kSwitchRoom);
    row()->setContentsMargins(margins);
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        setHighlighted(on);
        emit toggled(on);
    });
}

bool SettingCardToggle::isOn() const { return switch_->isChecked(); }

void SettingCardToggle::setOn(bool on) {
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(on);
    setHighlighted(on);
}

void SettingCardToggle::resizeEvent(QResizeEvent* event) {
    SettingRowCard::resizeEvent(event);
    const QRectF surface = surfaceRect();
    // The track ends kSwitchTrailing before the card's edge; the ring's room lies beyond it.
    switch_->move(static_cast<int>(std::lround(surface.right() - kSwitchTrailing - switch_->width() +
                                               DashboardSwitch::kRingRoom)),
                  static_cast<int>(std::lround(surface.center().y() - switch_->height() / 2.0)));
}

// ---- Number field ----------------------------------------------------------------------------

NumberFormatter NumberFormatter::decimal(int maxFractionDigits) {
    NumberFormatter formatter;
    formatter.format = [maxFractionDigits](double value) {
        QString text = QString::number(value, 'f', maxFractionDigits);
        if (text.contains('.')) {
            while (text.endsWith('0')) text.chop(1);
            if (text.endsWith('.')) text.chop(1);
        }
        return text;
    };
    formatter.parse = [](const QString& text) -> std::optional<double> {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value)) return std::nullopt;
        return value;
    };
    return formatter;
}

SettingCardNumberField::SettingCardNumberField(CardTexts texts, std::string icon, TextColor iconColor,
                                               const QString& placeholder, double value, NumberFormatter formatter,
                                               std::optional<QString> suffix, double fieldWidth, QWidget* parent)
    : SettingRowCard(std::move(icon), std::move(iconColor), std::move(texts), BadgeLook{}, parent),
      value_(value),
      formatter_(std::move(formatter)),
      editor_(new QLineEdit) {
    row()->addStretch(0);
    editor_->setFrame(false);
    editor_->setPlaceholderText(placeholder);
    editor_->setText(formatter_.format(value_));
    styleFieldControl(*editor_);
    nameControl(*editor_);
    auto* box = new GlassFieldBox(editor_, 12, this);
    const QMargins room = box->background()->contentsMargins();
    box->setFixedWidth(static_cast<int>(std::ceil(fieldWidth)) + room.left() + room.right());
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    fieldRow->addWidget(box, 0, Qt::AlignVCenter);
    if (suffix) {
        auto* unit = new ShrinkingLabel(*suffix, dashboardCaptionFont(), 1.0, this);
        unit->setColor(&DashboardThemePalette::textSecondary);
        fieldRow->addWidget(unit, 0, Qt::AlignVCenter);
    } else {
        // The field is last: its glass, not its shadow's room, meets the card's padding.
        QMargins margins = row()->contentsMargins();
        margins.setRight(std::max(0, margins.right() - room.right()));
        row()->setContentsMargins(margins);
    }
    row()->addLayout(fieldRow);
    connect(editor_, &QLineEdit::editingFinished, this, &SettingCardNumberField::commit);
}

SettingCardNumberField::~SettingCardNumberField() {
    // The editor loses its focus while it is destroyed and reports the end of editing then.
    disconnect(editor_, nullptr, this, nullptr);
}

void SettingCardNumberField::setValue(double value) {
    value_ = value;
    if (!editor_->hasFocus()) editor_->setText(formatter_.format(value_));
}

void SettingCardNumberField::commit() {
    const std::optional<double> parsed = formatter_.parse(editor_->text());
    if (!parsed) {
        editor_->setText(formatter_.format(value_));
        return;
    }
    const bool changed = *parsed != value_;
    value_ = *parsed;
    editor_->setText(formatter_.format(value_));
    if (changed) emit valueEdited(value_);
}

// ---- Slider ----------------------------------------------------------------------------------

SettingCardSlider::SettingCardSlider(CardTexts texts, std::string icon, TextColor iconColor, double value,
                                     double minimum, double maximum, std::function<QString(double)> valueFormatter,
                                     QWidget* parent)
    : SettingRowCard(std::move(icon), std::move(iconColor), std::move(texts), BadgeLook{}, parent),
      slider_(new ValueSlider(minimum, maximum, std::move(valueFormatter), this)),
      valueLabel_(new ShrinkingLabel({}, withWeight(dashboardCaptionFont(), QFont::DemiBold), 1.0, this)) {
    setHighlighted(true);
    row()->addStretch(0);
    slider_->setFixedWidth(160);
    nameControl(*slider_);
    valueLabel_->setColor(&DashboardThemePalette::textSecondary);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(slider_, 0, Qt::AlignRight);
    column->addWidget(valueLabel_, 0, Qt::AlignRight);
    row()->addLayout(column);
    setValue(value);
    connect(slider_, &ValueSlider::numberEdited, this, [this](double edited) {
        refreshLabel();
        emit valueEdited(edited);
    });
}

void SettingCardSlider::paintEvent(QPaintEvent* event) {
    // The track follows the look's accent; set here so a theme change reaches it on repaint.
    if (slider_->palette().color(QPalette::Highlight) != currentPalette().accent) {
        QPalette colours = slider_->palette();
        colours.setColor(QPalette::Highlight, currentPalette().accent);
        slider_->setPalette(colours);
    }
    SettingRowCard::paintEvent(event);
}

double SettingCardSlider::value() const { return slider_->number(); }

void SettingCardSlider::setValue(double value) {
    slider_->setNumber(value);
    refreshLabel();
}

QString SettingCardSlider::valueText() const { return valueLabel_->text(); }

void SettingCardSlider::refreshLabel() { valueLabel_->setText(slider_->valueText()); }

// ---- Header ----------------------------------------------------------------------------------

namespace {
CardTexts headerTexts(const QString& title, const QString& subtitle) {
    CardTexts texts;
    texts.title = title;
    texts.subtitle = subtitle;
    texts.titleFont = dashboardTitleFont();
    texts.subtitleFont = dashboardCaptionFont();
    texts.titleMinimumScale = 0.9;
    texts.titleSpacing = 6;
    return texts;
}
}  // namespace

VoiceHeaderCard::VoiceHeaderCard(std::string icon, TextColor iconColor, const QString& title, const QString& subtitle,
                                 QWidget* parent)
    : SettingRowCard(std::move(icon), std::move(iconColor), headerTexts(title, subtitle), BadgeLook{20, 44, 10},
                     parent) {
    markAsHeading(*titleLabel());
    setHighlighted(true);
    row()->addStretch(0);
}

// ---- Theme swatch ----------------------------------------------------------------------------

namespace {
constexpr double kSwatchPadding = 12;
constexpr double kPreviewHeight = 72;
constexpr double kSwatchSpacing = 10;
}  // namespace

ThemeSwatchCard::ThemeSwatchCard(const QString& title, DashboardThemePalette palette, bool isSelected, QWidget* parent)
    : GlassCardBackground(16, isSelected, parent), title_(title), palette_(std::move(palette)) {
    installKitAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    showFocusRing(*this, [this] {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(rect()), 16, 16);
        return ring;
    });
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThemeSwatchCard::setSelected(bool selected) { setHighlighted(selected); }

QSize ThemeSwatchCard::sizeHint() const {
    const QMargins room = contentsMargins();
    const double rowHeight = std::max(QFontMetricsF(dashboardCaptionFont()).height(),
                                      QFontMetricsF(symbolFont(12, QFont::DemiBold)).height());
    const double height = 2 * kSwatchPadding + kPreviewHeight + kSwatchSpacing + rowHeight;
    return {160 + room.left() + room.right(), static_cast<int>(std::ceil(height)) + room.top() + room.bottom()};
}

QRectF ThemeSwatchCard::previewRect() const {
    const QRectF inner = surfaceRect().adjusted(kSwatchPadding, kSwatchPadding, -kSwatchPadding, -kSwatchPadding);
    return {inner.left(), inner.top(), inner.width(), kPreviewHeight};
}

void ThemeSwatchCard::paintEvent(QPaintEvent* event) {
    GlassCardBackground::paintEvent(event);
    const DashboardThemePalette& current = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The preview in the previewed look's own colours.
    const QRectF preview = previewRect();
    QPainterPath shape;
    shape.addRoundedRect(preview, 12, 12);
    QLinearGradient fill(preview.topLeft(), preview.bottomRight());
    fill.setColorAt(0, palette_.backgroundTop);
    fill.setColorAt(1, palette_.backgroundBottom);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, QPen(palette_.borderSoft, 1));
    const double markY = preview.bottom() - 8 - 10;
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette_.accent);
    painter.drawEllipse(QRectF(preview.left() + 8, markY, 10, 10));
    painter.setBrush(palette_.accentSoft);
    painter.drawRoundedRect(QRectF(preview.left() + 8 + 10 + 6, markY + 2, 28, 6), 3, 3);

    // The title row in the current look's colours.
    const QRectF inner = surfaceRect().adjusted(kSwatchPadding, kSwatchPadding, -kSwatchPadding, -kSwatchPadding);
    const QRectF titleRow(inner.left(), preview.bottom() + kSwatchSpacing, inner.width(),
                          inner.bottom() - preview.bottom() - kSwatchSpacing);
    const double checkWidth = isSelected() ? 12 + 6 : 0;
    drawFittedText(painter, titleRow.adjusted(0, 0, -checkWidth, 0), title_,
                   withWeight(dashboardCaptionFont(), QFont::DemiBold), 0.85, current.textPrimary);
    if (isSelected()) {
        paintSymbol(painter, QRectF(titleRow.right() - 12, titleRow.top(), 12, titleRow.height()), "checkmark.circle.fill",
                    12, QFont::DemiBold, current.accent);
    }
}

void ThemeSwatchCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ThemeSwatchCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void ThemeSwatchCard::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        choose();
        return;
    }
    GlassCardBackground::keyPressEvent(event);
}

}  // namespace corvanta
