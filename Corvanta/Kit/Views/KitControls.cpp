#include "Kit/Views/KitControls.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Foundation/GuiKit.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitPainting.h"

namespace corvanta {

namespace {

constexpr double kSegmentHeight = 26;
constexpr double kSegmentPadding = 14;
constexpr double kTrackInset = 2;

constexpr double kPillPaddingX = 12;
constexpr double kPillPaddingY = 8;
constexpr double kPillCornerRadius = 10;
constexpr int kPillPixelSize = 14;

QFont pillFont() { return avenirNextFont(kPillPixelSize, QFont::DemiBold); }

}  // namespace

// ---- SegmentedControl ---------------------------------------------------------------------------

SegmentedControl::SegmentedControl(QStringList titles, QWidget* parent) : QWidget(parent), titles_(std::move(titles)) {
    installKitAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    trackKeyboardFocus(*this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SegmentedControl::setTitles(QStringList titles) {
    titles_ = std::move(titles);
    if (current_ >= count()) current_ = 0;
    updateGeometry();
    update();
}

void SegmentedControl::setCurrentIndex(int index) {
    if (index < 0 || index >= count() || index == current_) return;
    const int previous = std::exchange(current_, index);
    update();
    announceSegmentChange(*this, previous, current_);
}

void SegmentedControl::select(int index) {
    if (index < 0 || index >= count() || index == current_) return;
    setCurrentIndex(index);
    emit selectionChanged(index);
}

QRectF SegmentedControl::segmentRect(int index) const {
    const QRectF track = QRectF(rect()).adjusted(kTrackInset, kTrackInset, -kTrackInset, -kTrackInset);
    if (count() == 0) return {};
    const double width = track.width() / count();
    return QRectF(track.left() + index * width, track.top(), width, track.height());
}

QSize SegmentedControl::sizeHint() const {
    const QFontMetricsF metrics(withWeight(dashboardCaptionFont(), QFont::DemiBold));
    double widest = 0;
    for (const QString& title : titles_) widest = std::max(widest, metrics.horizontalAdvance(title));
    const double width = (widest + 2 * kSegmentPadding) * std::max(1, count()) + 2 * kTrackInset;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(kSegmentHeight));
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.6);

    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(palette.borderSoft, 1));
    painter.setBrush(palette.usesLightAppearance ? QColor(0, 0, 0, 15) : QColor(255, 255, 255, 15));
    painter.drawRoundedRect(track, 7, 7);

    if (current_ >= 0 && current_ < count()) {
        QColor selected = palette.cardTint;
        selected.setAlpha(255);
        painter.setPen(QPen(palette.borderStrong, 1));
        painter.setBrush(selected);
        painter.drawRoundedRect(segmentRect(current_), 6, 6);
    }
    for (int i = 0; i < count(); ++i) {
        painter.setPen(i == current_ ? palette.textPrimary : palette.textSecondary);
        painter.setFont(withWeight(dashboardCaptionFont(), i == current_ ? QFont::DemiBold : QFont::Normal));
        const QRectF cell = segmentRect(i);
        const QString shown = QFontMetricsF(painter.font()).elidedText(titles_[i], Qt::ElideRight, cell.width() - 8);
        painter.drawText(cell, Qt::AlignCenter, shown);
    }
    if (hasKeyboardFocus(*this)) {
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), 7.5, 7.5);
        painter.setOpacity(1.0);
        paintFocusRing(painter, outline);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    for (int i = 0; i < count(); ++i) {
        if (segmentRect(i).contains(event->position())) {
            select(i);
            return;
        }
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left) return select(current_ - 1);
    if (event->key() == Qt::Key_Right) return select(current_ + 1);
    QWidget::keyPressEvent(event);
}

// ---- Wheel -------------------------------------------------------------------------------------

namespace {

class FocusedWheel final : public QObject {
public:
    explicit FocusedWheel(QWidget& control) : QObject(&control), control_(control) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &control_ || event->type() != QEvent::Wheel || control_.hasFocus()) return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        for (QWidget* up = control_.parentWidget(); up != nullptr; up = up->parentWidget()) {
            auto* page = qobject_cast<QAbstractScrollArea*>(up);
            if (page == nullptr) continue;
            QWheelEvent passed(page->viewport()->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                               wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
            QCoreApplication::sendEvent(page->viewport(), &passed);
            return true;
        }
        // Ignored, the wheel goes on to the control's parent.
        event->ignore();
        return true;
    }

private:
    QWidget& control_;
};

}  // namespace

void takeWheelOnlyWhenFocused(QWidget& control) {
    if (control.focusPolicy() == Qt::WheelFocus) control.setFocusPolicy(Qt::StrongFocus);
    control.installEventFilter(new FocusedWheel(control));
}

// ---- ValueSlider --------------------------------------------------------------------------------

namespace {

// Positions of a value slider: more than a drag can tell apart.
constexpr int kValueSliderPositions = 10000;

}  // namespace

std::optional<ShownNumber> shownNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("-?\\d+(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return ShownNumber{match.captured(0).toDouble(), static_cast<int>(match.capturedLength(1))};
}

ValueSlider::ValueSlider(double minimum, double maximum, std::function<QString(double)> valueText, QWidget* parent)
    : QSlider(Qt::Horizontal, parent),
      minimum_(minimum),
      maximum_(std::max(minimum, maximum)),
      valueText_(std::move(valueText)),
      number_(minimum) {
    installKitAccessibility();
    setRange(0, kValueSliderPositions);
    // A key moves the value by one unit of the label's last digit.
    const std::optional<ShownNumber> low = shownNumber(textOf(minimum_));
    const std::optional<ShownNumber> high = shownNumber(textOf(maximum_));
    if (low && high && high->value > low->value) {
        const double unit = std::pow(10.0, -std::max(low->fractionDigits, high->fractionDigits));
        const int step =
            std::max(1, static_cast<int>(std::lround(kValueSliderPositions * unit / (high->value - low->value))));
        setSingleStep(step);
        setPageStep(10 * step);
    }
    takeWheelOnlyWhenFocused(*this);
    showFocusRing(*this);
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        const double span = maximum_ - minimum_;
        number_ = position >= kValueSliderPositions ? maximum_ : minimum_ + span * position / kValueSliderPositions;
        emit numberEdited(number_);
    });
}

void ValueSlider::setNumber(double value) {
    number_ = value;
    const double span = maximum_ - minimum_;
    const double fraction = span > 0 ? std::clamp((value - minimum_) / span, 0.0, 1.0) : 0.0;
    const QSignalBlocker quiet(this);
    setValue(static_cast<int>(std::lround(fraction * kValueSliderPositions)));
}

void ValueSlider::pick(double value) {
    // Not a number nor an infinity stands for any place on the slider.
    if (!std::isfinite(value)) return;
    setNumber(std::clamp(value, minimum_, maximum_));
    emit numberEdited(number_);
}

// ---- Spinner ------------------------------------------------------------------------------------

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter), clock_(steadySeconds) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(1000 / 12);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void Spinner::setClock(std::function<double()> clock) {
    clock_ = std::move(clock);
    update();
}

void Spinner::setColor(const QColor& color) {
    color_ = color;
    update();
}

int Spinner::leadingSpoke() const {
    const double turns = clock_();
    const double fraction = turns - std::floor(turns);
    return static_cast<int>(fraction * 12) % 12;
}

QSize Spinner::sizeHint() const { return QSize(diameter_, diameter_); }

void Spinner::showEvent(QShowEvent* event) {
    timer_.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = color_.value_or(currentPalette().textSecondary);
    const double size = std::min(width(), height());
    const QPointF centre = QRectF(rect()).center();
    const double outer = size / 2.0;
    const double inner = outer * 0.5;
    const int lead = leadingSpoke();
    QPen pen(base, std::max(1.5, size / 10.0), Qt::SolidLine, Qt::RoundCap);
    for (int spoke = 0; spoke < 12; ++spoke) {
        // The leading spoke is opaque; the ones behind it fade out.
        const int behind = (lead - spoke + 12) % 12;
        QColor color = base;
        color.setAlphaF(static_cast<float>(base.alphaF() * (1.0 - behind / 12.0 * 0.85)));
        pen.setColor(color);
        painter.setPen(pen);
        const double angle = spoke * M_PI / 6.0 - M_PI / 2.0;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + direction * inner, centre + direction * (outer - pen.widthF() / 2));
    }
}

// ---- SymbolButton -------------------------------------------------------------------------------

SymbolButton::SymbolButton(QString symbolName, int pixelSize, QFont::Weight weight, QWidget* parent)
    : QAbstractButton(parent), symbolName_(std::move(symbolName)), pixelSize_(pixelSize), weight_(weight) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    makeKeyboardButton(*this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize SymbolButton::sizeHint() const { return QSize(pixelSize_ + 4, pixelSize_ + 4); }

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = color_.value_or(currentPalette().textSecondary);
    if (isDown()) color.setAlphaF(color.alphaF() * 0.6f);
    if (!isEnabled()) painter.setOpacity(0.5);
    const double size = pixelSize_;
    const QRectF box(QPointF((width() - size) / 2.0, (height() - size) / 2.0), QSizeF(size, size));

    if (symbolName_ == QLatin1String("xmark.circle.fill")) {
        // A filled disc with the cross cut out of it, the stroke heavier for heavier weights.
        const double stroke = size * (weight_ >= QFont::DemiBold ? 0.12 : 0.09);
        const double arm = size * 0.17;
        const QPointF c = box.center();
        QPainterPath cross;
        QPainterPathStroker stroker;
        stroker.setWidth(stroke);
        stroker.setCapStyle(Qt::RoundCap);
        QPainterPath lines;
        lines.moveTo(c + QPointF(-arm, -arm));
        lines.lineTo(c + QPointF(arm, arm));
        lines.moveTo(c + QPointF(arm, -arm));
        lines.lineTo(c + QPointF(-arm, arm));
        cross = stroker.createStroke(lines);
        QPainterPath disc;
        disc.addEllipse(box);
        painter.fillPath(disc.subtracted(cross), color);
        return;
    }
    paintSymbol(painter, box, symbolName_.toStdString(), pixelSize_, weight_, color);
}

SymbolButton* closeIcon(int size, QWidget* parent) {
    return new SymbolButton(QStringLiteral("xmark.circle.fill"), size, QFont::DemiBold, parent);
}

SymbolButton* closeButtonIcon(int size, QWidget* parent) {
    return new SymbolButton(QStringLiteral("xmark.circle.fill"), size, QFont::Normal, parent);
}

// ---- IconPillButton ---------------------------------------------------------------------------------

IconPillButton::IconPillButton(QString symbolName, QString title, double spacing, QWidget* parent)
    : QAbstractButton(parent), symbolName_(std::move(symbolName)), spacing_(spacing) {
    setText(title);
    makeKeyboardButton(*this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setContentsMargins(shadowMargins(glassFieldLook(currentPalette()).shadow));
}

QSizeF IconPillButton::pillSize() const {
    const QFontMetricsF metrics(pillFont());
    const QFontMetricsF symbolMetrics(symbolFont(kPillPixelSize, QFont::DemiBold));
    // A pill without a symbol shows its title alone.
    const double symbolWidth =
        symbolName_.isEmpty() ? 0.0 : symbolMetrics.horizontalAdvance(symbolGlyph(symbolName_.toStdString()));
    const double width = symbolWidth + (symbolName_.isEmpty() ? 0.0 : spacing_) + metrics.horizontalAdvance(text());
    const double height = std::max(metrics.height(), symbolMetrics.height());
    return {std::ceil(width + 2 * kPillPaddingX), std::ceil(height + 2 * kPillPaddingY)};
}

QRectF IconPillButton::pillRect() const {
    const QSizeF size = pillSize();
    const QRectF area(contentsRect());
    return {QPointF(area.center().x() - size.width() / 2.0, area.center().y() - size.height() / 2.0), size};
}

QSize IconPillButton::sizeHint() const {
    const QMargins margins = contentsMargins();
    const QSizeF size = pillSize();
    return {static_cast<int>(size.width()) + margins.left() + margins.right(),
            static_cast<int>(size.height()) + margins.top() + margins.bottom()};
}

bool IconPillButton::hitButton(const QPoint& position) const { return pillRect().contains(position); }

void IconPillButton::paintEvent(QPaintEvent* /*event*/) {
    const DashboardThemePalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.6);
    const QRectF pill = pillRect();
    paintGlassSurface(painter, pill, kPillCornerRadius, glassFieldLook(palette));

    QColor color = palette.textPrimary;
    if (isDown()) color.setAlphaF(color.alphaF() * 0.7f);
    const QFontMetricsF metrics(pillFont());
    const QFontMetricsF symbolMetrics(symbolFont(kPillPixelSize, QFont::DemiBold));
    const bool hasSymbol = !symbolName_.isEmpty();
    const double symbolWidth =
        hasSymbol ? symbolMetrics.horizontalAdvance(symbolGlyph(symbolName_.toStdString())) : 0.0;
    const QRectF content = pill.adjusted(kPillPaddingX, kPillPaddingY, -kPillPaddingX, -kPillPaddingY);
    if (hasSymbol) {
        paintSymbol(painter, QRectF(content.left(), content.top(), symbolWidth, content.height()),
                    symbolName_.toStdString(), kPillPixelSize, QFont::DemiBold, color);
    }
    painter.setFont(pillFont());
    painter.setPen(color);
    painter.drawText(QRectF(content.left() + symbolWidth + (hasSymbol ? spacing_ : 0.0), content.top(),
                            metrics.horizontalAdvance(text()) + 1, content.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

IconPillButton* iconPillLabel(const QString& symbolName, const QString& title, double spacing, QWidget* parent) {
    return new IconPillButton(symbolName, title, spacing, parent);
}

}  // namespace corvanta
