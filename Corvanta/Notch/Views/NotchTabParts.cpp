#include "Notch/Views/NotchTabParts.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "Foundation/GuiKit.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitPainting.h"
#include "Localization/UIText.h"
#include "Notch/NotchTheme.h"

namespace corvanta {

QFont notchFont(double pointSize, QFont::Weight weight) {
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QLabel* notchLabel(const QString& text, double pointSize, QFont::Weight weight, const QColor& color, QWidget* parent) {
    return colouredLabel(text, notchFont(pointSize, weight), color, parent, Qt::PlainText);
}

QScrollArea* notchScrollArea(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    // Not a Tab stop: it has nothing to operate.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // The island paints the background behind the tab (the scroll area would fill it).
    content->setAutoFillBackground(false);
    return scroll;
}

QString notchText(std::string_view english, std::string_view chinese) {
    return QString::fromStdString(uitext::resolve(english, chinese, uitext::currentLanguage()));
}

QWidget* addTabScrollContent(QWidget* tab) {
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    outer->addWidget(notchScrollArea(content, tab));
    return content;
}

QColor withPanelOpacity(QColor color) {
    color.setAlphaF(static_cast<float>(color.alphaF() * NotchTheme::panelOpacity()));
    return color;
}

QString rgba(const QColor& colour, double opacity) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF() * opacity);
}

QColor laidOver(const QColor& top, double opacity, const QColor& below) {
    return mixedColor(below, top, top.alphaF() * opacity);
}

QColor accentOn(const QColor& accent, const QColor& fill) {
    const bool darken = relativeLuminance(fill) > 0.179;  // where black and white stand out equally
    QColor colour = accent.toHsl();
    colour.setAlphaF(1.0);
    while (contrastRatio(colour, fill) < 4.5 && (darken ? colour.lightness() > 0 : colour.lightness() < 255)) {
        const int lightness = darken ? std::max(0, colour.lightness() - 6) : std::min(255, colour.lightness() + 6);
        colour.setHsl(colour.hslHue(), colour.hslSaturation(), lightness);
    }
    return colour.toRgb();
}

QLabel* plainLabel(const QString& text, int pixelSize, const QString& colour, QWidget* parent, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;%3")
                             .arg(colour)
                             .arg(pixelSize)
                             .arg(bold ? "font-weight:600;" : ""));
    return label;
}

void limitLines(QLabel* label, int lines) {
    label->ensurePolished();
    label->setMaximumHeight(lines * label->fontMetrics().lineSpacing());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QToolButton* symbolButton(std::string_view symbol, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(symbolGlyph(symbol));
    button->setToolTip(tooltip);
    // Its text is a glyph of the symbol font: assistive tools read what the button does instead.
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Return and Enter press it as Space does, and the keyboard's focus shows the ring.
    makeKeyboardButton(*button);
    return button;
}

void styleIconButton(QToolButton* button, int pixelSize, int padding) {
    const QColor secondary = NotchTheme::currentPalette().textSecondary;
    button->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:transparent;border:none;padding:%2px;"
                                         "font-size:%3px;font-weight:600;}"
                                         "QToolButton:disabled{color:%4;}")
                              .arg(rgba(secondary))
                              .arg(padding)
                              .arg(pixelSize)
                              .arg(rgba(secondary, 0.4)));
}

void styleHeaderButton(QToolButton* button, const QColor& colour) {
    button->setFixedSize(28, 28);
    button->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:none;border-radius:8px;"
                                         "font-size:13px;font-weight:600;}")
                              .arg(rgba(colour), rgba(NotchTheme::currentPalette().panel, NotchTheme::panelOpacity())));
}

NotchChip::NotchChip(QString title, std::string symbol, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (action) connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize NotchChip::sizeHint() const {
    const QFontMetricsF symbolMetrics(notchFont(11, QFont::DemiBold));
    const QFontMetricsF titleMetrics(notchFont(10, QFont::DemiBold));
    const double width = symbolMetrics.horizontalAdvance(symbolGlyph(symbol_)) + 6 +
                         titleMetrics.horizontalAdvance(text()) + 20;
    const double height = std::max(symbolMetrics.height(), titleMetrics.height()) + 12;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void NotchChip::paintEvent(QPaintEvent*) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = area.height() / 2;
    painter.setPen(QPen(withPanelOpacity(palette.border), 1));
    painter.setBrush(withPanelOpacity(palette.panel));
    painter.drawRoundedRect(area, radius, radius);

    const QFont symbolFont = notchFont(11, QFont::DemiBold);
    const QFont titleFont = notchFont(10, QFont::DemiBold);
    const QString glyph = symbolGlyph(symbol_);
    const double symbolWidth = QFontMetricsF(symbolFont).horizontalAdvance(glyph);
    QRectF symbolRect(area.left() + 10, area.top(), symbolWidth, area.height());
    painter.setFont(symbolFont);
    painter.setPen(palette.accent);
    painter.drawText(symbolRect, Qt::AlignVCenter | Qt::AlignLeft, glyph);
    painter.setFont(titleFont);
    painter.setPen(palette.textPrimary);
    painter.drawText(QRectF(symbolRect.right() + 6, area.top(), area.right() - symbolRect.right() - 6, area.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

NotchGridButton::NotchGridButton(QString title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NotchGridButton::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

QSize NotchGridButton::sizeHint() const {
    const QFontMetricsF metrics(notchFont(10, QFont::Medium));
    const double height = std::max(22.0, metrics.height() + 8);
    return {70, static_cast<int>(std::ceil(height))};
}

void NotchGridButton::paintEvent(QPaintEvent*) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(selected_ ? palette.accent : withPanelOpacity(palette.border), 1));
    painter.setBrush(withPanelOpacity(palette.panel));
    painter.drawRoundedRect(area, 8, 8);
    painter.setFont(notchFont(10, QFont::Medium));
    painter.setPen(selected_ ? palette.accent : palette.textPrimary);
    painter.drawText(area.adjusted(8, 4, -8, -4), Qt::AlignCenter, text());
}

NotchSideScrollArea::NotchSideScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
}

void NotchSideScrollArea::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = horizontalScrollBar();
    if (bar->maximum() <= bar->minimum()) return event->ignore();
    // A touchpad reports pixels; a wheel reports eighths of a degree (120 a notch: 60 points).
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const QPoint delta = pixels.isNull() ? angle / 2 : pixels;
    const int amount = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    bar->setValue(bar->value() - amount);
    event->accept();
}

}  // namespace corvanta
