#include "Input/Views/HotkeyCardRow.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Foundation/GuiKit.h"
#include "Input/Views/HotkeyRecorderField.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitPainting.h"

namespace corvanta {

namespace {

constexpr int kOuterPadding = 4;  // above and below the card
constexpr int kCardPadding = 16;
constexpr int kSpacing = 16;
constexpr int kControlSpacing = 12;
constexpr double kCornerRadius = 16;
constexpr double kIconSize = 42;
constexpr int kIconPixelSize = 18;
constexpr double kTitleMinimumScale = 0.85;
constexpr int kTextSpacing = 4;
constexpr int kSubtitleLines = 2;
constexpr int kMinimumTextWidth = 120;

const QFont& titleFont() {
    static const QFont font = withWeight(dashboardBodyFont(), QFont::DemiBold);
    return font;
}

const QFont& badgeFont() {
    static const QFont font = withWeight(dashboardCaptionFont(), QFont::DemiBold);
    return font;
}

QFont symbolFont() {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans")});
    font.setPixelSize(kIconPixelSize);
    return font;
}

// The title on one line: shrunk down to 85 % of its size when too wide, then elided.
void paintTitle(QPainter& painter, const QRectF& box, const QString& title) {
    const QFont font = shrunkToFit(titleFont(), title, box.width(), kTitleMinimumScale);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(title, Qt::ElideRight, box.width()));
}

// The capsule with the badge text of a highlighted row.
class HighlightBadge final : public QWidget {
public:
    explicit HighlightBadge(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

    void setText(const QString& text) {
        text_ = text;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(badgeFont());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 16)),
                static_cast<int>(std::ceil(metrics.height() + 8))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const DashboardThemePalette& palette = currentPalette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = capsule.height() / 2;
        painter.setPen(QPen(withOpacity(palette.success, 0.5), 1));
        painter.setBrush(withOpacity(palette.success, 0.18));
        painter.drawRoundedRect(capsule, radius, radius);
        painter.setFont(badgeFont());
        painter.setPen(palette.success);
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

}  // namespace

HotkeyCardRow::HotkeyCardRow(Content content, MainLoop& loop, KeyboardState& keyboard, HotkeyManager* hotkeys,
                             QWidget* trailing, QWidget* parent)
    : QWidget(parent), loop_(loop), content_(std::move(content)), trailing_(trailing) {
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    const QMargins outer = outerPadding();
    layout->setContentsMargins(outer.left() + kCardPadding, outer.top() + kCardPadding, outer.right() + kCardPadding,
                               outer.bottom() + kCardPadding);
    layout->setSpacing(kSpacing);
    // The symbol and the texts are painted; their room is kept free here.
    layout->addSpacing(static_cast<int>(kIconSize));
    layout->addStretch(1);

    controls_ = new QWidget(this);
    auto* controlsLayout = new QHBoxLayout(controls_);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(kControlSpacing);
    badge_ = new HighlightBadge(controls_);
    controlsLayout->addWidget(badge_, 0, Qt::AlignVCenter);
    if (trailing_ != nullptr) {
        trailing_->setParent(controls_);
        trailing_->setGraphicsEffect(new QGraphicsOpacityEffect(trailing_));
        controlsLayout->addWidget(trailing_, 0, Qt::AlignVCenter);
    }
    switch_ = new DashboardSwitch(controls_);
    switch_->setTrackSize(QSize(30, 18));  // the standard switch at 0.8
    switch_->setChecked(true);
    controlsLayout->addWidget(switch_, 0, Qt::AlignVCenter);
    // The recorder stands at the trailing edge of a slot that a page can widen to the widest
    // recorder of its rows, so that the switches before them line up.
    recorderSlot_ = new QWidget(controls_);
    auto* slotLayout = new QHBoxLayout(recorderSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addStretch(1);
    recorder_ = new HotkeyRecorderField(loop, keyboard, hotkeys, recorderSlot_);
    recorder_->setAllowModifiersOnly(content_.allowModifiersOnly);
    slotLayout->addWidget(recorder_, 0, Qt::AlignVCenter);
    controlsLayout->addWidget(recorderSlot_, 0, Qt::AlignVCenter);
    layout->addWidget(controls_, 0, Qt::AlignVCenter);
    // Assistive tools name the switch and the recorder by the row's title; the chord describes them.
    switch_->setAccessibleName(content_.title);
    recorder_->setAccessibleName(content_.title);
    describeChord();

    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on == enabled_) return;
        enabled_ = on;
        applyEnabledLook();
        if (onEnabledChanged) onEnabledChanged(on);
    });
    recorder_->onKeyRecorded = [this](const HotkeyConfig& chord) {
        describeChord();
        if (onKeyChanged) onKeyChanged(chord);
    };

    hover_ = new HoverFade(this, std::chrono::duration<double>(hoverFade).count());
    hover_->setClock([this] { return std::chrono::duration<double>(loop_.now()).count(); });
    setHighlight(content_.isHighlighted, content_.highlightText);
    applyEnabledLook();
}

HotkeyCardRow::~HotkeyCardRow() = default;

void HotkeyCardRow::setHotkeyEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    const QSignalBlocker block(switch_);
    switch_->setChecked(enabled);
    applyEnabledLook();
}

HotkeyConfig HotkeyCardRow::key() const { return recorder_->key(); }

void HotkeyCardRow::setKey(const HotkeyConfig& key) {
    recorder_->setKey(key);
    describeChord();
}

void HotkeyCardRow::describeChord() {
    const QString chord = QString::fromStdString(recorder_->key().displayString());
    switch_->setAccessibleDescription(chord);
    recorder_->setAccessibleDescription(chord);
}

void HotkeyCardRow::setHighlight(bool highlighted, std::optional<QString> text) {
    content_.isHighlighted = highlighted;
    content_.highlightText = std::move(text);
    static_cast<HighlightBadge*>(badge_)->setText(content_.highlightText.value_or(QString()));
    badge_->setVisible(highlighted && content_.highlightText.has_value());
    update();
}

void HotkeyCardRow::applyEnabledLook() {
    // A disabled widget takes no clicks; the field paints itself greyed.
    recorder_->setEnabled(enabled_);
    if (trailing_ != nullptr) {
        static_cast<QGraphicsOpacityEffect*>(trailing_->graphicsEffect())->setOpacity(enabled_ ? 1.0 : 0.6);
    }
    update();
}

QMargins HotkeyCardRow::outerPadding() {
    // At the sides, the room the page's glass cards keep for their shadow: the row's card then
    // stands exactly as wide as they do.
    const QMargins shadow = shadowMargins(glassCardLook(currentPalette(), false).shadow);
    return {std::max(kOuterPadding, shadow.left()), kOuterPadding, std::max(kOuterPadding, shadow.right()),
            kOuterPadding};
}

QRectF HotkeyCardRow::cardRect() const { return QRectF(rect().marginsRemoved(outerPadding())); }

void HotkeyCardRow::setRecorderColumnWidth(int width) { recorderSlot_->setMinimumWidth(width); }

void HotkeyCardRow::lineUpSwitches(const std::vector<HotkeyCardRow*>& rows) {
    int widest = 0;
    for (const HotkeyCardRow* row : rows) {
        // A recording field widens for its instruction only while it records.
        if (!row->recorder_->isRecording()) widest = std::max(widest, row->recorder_->sizeHint().width());
    }
    for (HotkeyCardRow* row : rows) row->setRecorderColumnWidth(widest);
}

QRectF HotkeyCardRow::textRect() const {
    const QRectF card = cardRect();
    const double left = card.left() + kCardPadding + kIconSize + kSpacing;
    const double right = controls_->geometry().left() - kSpacing;
    return {left, card.top() + kCardPadding, std::max(0.0, right - left), card.height() - 2 * kCardPadding};
}

QSize HotkeyCardRow::sizeHint() const {
    const double textHeight =
        QFontMetricsF(titleFont()).height() + kTextSpacing + 2 * QFontMetricsF(dashboardCaptionFont()).height();
    const QSize controls = controls_->sizeHint();
    const double content = std::max({kIconSize, textHeight, static_cast<double>(controls.height())});
    const QMargins outer = outerPadding();
    const int width = outer.left() + outer.right() + 2 * kCardPadding + static_cast<int>(kIconSize) + 2 * kSpacing +
                      kMinimumTextWidth + controls.width();
    return {width, static_cast<int>(std::ceil(content)) + outer.top() + outer.bottom() + 2 * kCardPadding};
}

bool HotkeyCardRow::isHovering() const { return hover_->isHovering(); }

double HotkeyCardRow::hoverAmount() const { return hover_->level(); }

void HotkeyCardRow::enterEvent(QEnterEvent*) { hover_->setHovering(true); }

void HotkeyCardRow::leaveEvent(QEvent*) { hover_->setHovering(false); }

void HotkeyCardRow::paintEvent(QPaintEvent*) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();

    if (content_.isHighlighted)
        ShadowCache::shared().paint(painter, card, kCornerRadius, {withOpacity(palette.success, 0.35), 12, {}});
    QPainterPath shape;
    shape.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, palette.cardTint);
    painter.setBrush(Qt::NoBrush);
    if (content_.isHighlighted) {
        painter.setPen(QPen(withOpacity(palette.success, 0.8), 1.5));
        painter.drawPath(shape);
    }
    painter.setPen(QPen(mixedColor(palette.borderSoft, palette.borderStrong, hoverAmount()), 1));
    painter.drawPath(shape);

    // The symbol on its circle.
    const QRectF circle(card.left() + kCardPadding, card.center().y() - kIconSize / 2, kIconSize, kIconSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled_ ? withOpacity(palette.accent, 0.1) : withOpacity(Qt::white, 0.05));
    painter.drawEllipse(circle);
    painter.setFont(symbolFont());
    painter.setPen(enabled_ ? palette.accent : palette.textSecondary);
    painter.drawText(circle, Qt::AlignCenter, symbolGlyph(content_.icon));

    // Title and subtitle, centred as a block beside the symbol.
    const QColor primary = enabled_ ? palette.textPrimary : palette.textMuted;
    const QColor secondary = enabled_ ? palette.textSecondary : withOpacity(palette.textMuted, 0.8);
    const QRectF area = textRect();
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subtitleMetrics(dashboardCaptionFont());
    const QStringList subtitle = wrappedLines(content_.subtitle, dashboardCaptionFont(), area.width(), kSubtitleLines);
    const double blockHeight = titleMetrics.height() + kTextSpacing + subtitleMetrics.height() * subtitle.size();
    double y = card.center().y() - blockHeight / 2;
    painter.setPen(primary);
    paintTitle(painter, QRectF(area.left(), y, area.width(), titleMetrics.height()), content_.title);
    y += titleMetrics.height() + kTextSpacing;
    painter.setFont(dashboardCaptionFont());
    painter.setPen(secondary);
    for (const QString& line : subtitle) {
        painter.drawText(QRectF(area.left(), y, area.width(), subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += subtitleMetrics.height();
    }
}

}  // namespace corvanta
