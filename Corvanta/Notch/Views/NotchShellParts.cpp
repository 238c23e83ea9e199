#include "Notch/Views/NotchShellParts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitPainting.h"
#include "Notch/NotchTheme.h"

namespace corvanta {

NotchSymbolButton::NotchSymbolButton(std::string symbol, double pixelSize, QSizeF size, std::function<QColor()> color,
                                     QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), pixelSize_(pixelSize), color_(std::move(color)) {
    makeKeyboardButton(*this);
    setFixedSize(size.toSize());
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click leaves the focus where it was (the island's input bar).
    setFocusPolicy(Qt::TabFocus);
}

void NotchSymbolButton::setSymbol(std::string symbol) {
    symbol_ = std::move(symbol);
    update();
}

void NotchSymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintSymbol(painter, QRectF(rect()), symbol_, pixelSize_, QFont::Normal, color_());
}

NotchTabButton::NotchTabButton(NotchTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
    makeKeyboardButton(*this);
    makePageTab(*this);
    setAccessibleName(QString::fromStdString(tabTitle(tab)));
    setFixedSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void NotchTabButton::setSelectedTab(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    setTabSelected(*this, selected);
    update();
}

void NotchTabButton::paintEvent(QPaintEvent*) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol over the mark, 6 points apart; the mark keeps its place when not selected.
    paintSymbol(painter, QRectF(0, 0, kWidth, 22), tabSymbol(tab_), 18,
                selected_ ? QFont::DemiBold : QFont::Normal, selected_ ? palette.accent : palette.textSecondary);
    if (selected_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.accent);
        painter.drawRoundedRect(QRectF(kWidth / 2 - 2, 28, 4, 4), 2, 2);
    }
}

NotchResizeHandle::NotchResizeHandle(NotchResizeEdge edge, std::function<QSizeF()> currentSize,
                                     std::function<void(const QSizeF&)> onResize, std::function<void()> onTap,
                                     QWidget* parent)
    : QWidget(parent), edge_(edge), currentSize_(std::move(currentSize)), onResize_(std::move(onResize)),
      onTap_(std::move(onTap)) {
    setCursor(edge == NotchResizeEdge::bottom ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

QSizeF NotchResizeHandle::requestedSize(NotchResizeEdge edge, const QSizeF& start, const QPointF& translation) {
    // The island stays centred, so a side edge follows the pointer only with twice the movement.
    switch (edge) {
        case NotchResizeEdge::left: return {start.width() - 2 * translation.x(), start.height()};
        case NotchResizeEdge::right: return {start.width() + 2 * translation.x(), start.height()};
        case NotchResizeEdge::bottom: return {start.width(), start.height() + translation.y()};
    }
    return start;
}

void NotchResizeHandle::paintEvent(QPaintEvent*) {
    const NotchTheme::Palette palette = NotchTheme::currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool vertical = edge_ != NotchResizeEdge::bottom;
    const QSizeF grip = vertical ? QSizeF(2, 36) : QSizeF(36, 2);
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    const QRectF gripRect(inner.center().x() - grip.width() / 2, inner.center().y() - grip.height() / 2,
                          grip.width(), grip.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(palette.border, 0.6));
    painter.drawRoundedRect(gripRect, 2, 2);
}

void NotchResizeHandle::mousePressEvent(QMouseEvent* event) {
    pressGlobal_ = event->globalPosition();
    dragStartSize_.reset();
    event->accept();
}

void NotchResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!pressGlobal_) return;
    const QPointF translation = event->globalPosition() - *pressGlobal_;
    if (!dragStartSize_) {
        if (std::hypot(translation.x(), translation.y()) < kDragThreshold) return;
        dragStartSize_ = currentSize_();
    }
    if (onResize_) onResize_(requestedSize(edge_, *dragStartSize_, translation));
}

void NotchResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    const bool dragged = dragStartSize_.has_value();
    pressGlobal_.reset();
    dragStartSize_.reset();
    event->accept();
    if (!dragged && onTap_) onTap_();
}

NotchPlaceholderView::NotchPlaceholderView(NotchTab tab, QWidget* parent) : QWidget(parent), tab_(tab) {}

void NotchPlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintSymbol(painter, QRectF(rect()), tabSymbol(tab_), 28, QFont::Normal,
                withOpacity(NotchTheme::currentPalette().textSecondary, 0.5));
}

}  // namespace corvanta
