#include "Notch/Views/NotchTabParts.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Foundation/GuiKit.h"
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
