#include "TextSelection/Views/TextSelectionPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

#include "Kit/Views/FloatingPanel.h"
#include "TextSelection/Views/TextSelectionView.h"

namespace corvanta {

namespace {

QSize wholeSize(QSizeF size) {
    return {static_cast<int>(std::ceil(std::max(0.0, size.width()))),
            static_cast<int>(std::ceil(std::max(0.0, size.height())))};
}

}  // namespace

// ---- TextSelectionPanelWindow ----

TextSelectionPanelWindow::TextSelectionPanelWindow(std::function<bool()> compositingActive)
    : compositingActive_(std::move(compositingActive)) {
    hud::configureInteractiveFloatingPanel(*this);
    setWindowTitle(QStringLiteral("Corvanta Toolbox"));
}

void TextSelectionPanelWindow::setCard(TextSelectionView* card) {
    card_ = card;
    card->setParent(this);
    card->move(kShadowMargins.left(), kShadowMargins.top());
    card->show();
    refreshCompositing();
}

void TextSelectionPanelWindow::setContentSize(QSize contentSize) {
    const QPoint origin = contentOrigin();
    resize(contentSize.grownBy(kShadowMargins));
    if (card_) card_->setGeometry(QRect(QPoint(kShadowMargins.left(), kShadowMargins.top()), contentSize));
    // A shown window handles its resize at once, while the card still had its old size: the mask
    // follows the card's new shape only from here.
    updateMask();
    moveContentTo(origin);
}

void TextSelectionPanelWindow::moveContentTo(QPoint origin) {
    move(origin - QPoint(kShadowMargins.left(), kShadowMargins.top()));
}

QPoint TextSelectionPanelWindow::contentOrigin() const { return pos() + QPoint(kShadowMargins.left(), kShadowMargins.top()); }

void TextSelectionPanelWindow::refreshCompositing() {
    masked_ = compositingActive_ && !compositingActive_();
    if (card_) card_->setOpaqueMaterial(masked_);
    updateMask();
    update();
}

void TextSelectionPanelWindow::updateMask() {
    if (!masked_ || !card_) {
        clearMask();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card_->geometry()), TextSelectionView::kCornerRadius, TextSelectionView::kCornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void TextSelectionPanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateMask();
}

void TextSelectionPanelWindow::paintEvent(QPaintEvent*) {
    if (masked_ || !card_) return;
    // The shadow: rings of the card's shape, lower by 5 points, fading outwards over 8 points.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = QRectF(card_->geometry()).translated(0, 5);
    constexpr int kSteps = 8;
    for (int step = kSteps; step >= 1; --step) {
        const double spread = step;
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(-spread, -spread, spread, spread), TextSelectionView::kCornerRadius + spread,
                            TextSelectionView::kCornerRadius + spread);
        // Each ring adds a little; together they reach about 16 % under the card.
        painter.fillPath(ring, QColor(0, 0, 0, static_cast<int>(std::lround(255 * 0.16 / kSteps))));
    }
}

void TextSelectionPanelWindow::mousePressEvent(QMouseEvent* event) {
    event->setAccepted(drag_.press(*event, *this));
}

void TextSelectionPanelWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint before = pos();
    event->setAccepted(drag_.move(*event, *this));
    if (pos() != before && onDragged) onDragged(QPointF(contentOrigin()));
}

void TextSelectionPanelWindow::mouseReleaseEvent(QMouseEvent* event) {
    drag_.release(*event);
    event->accept();
}

// ---- TextSelectionPanel ----

TextSelectionPanel::TextSelectionPanel(std::function<bool()> compositingActive)
    : compositingActive_(std::move(compositingActive)) {}

TextSelectionPanel::~TextSelectionPanel() = default;

void TextSelectionPanel::build(TextSelectionModel& model, Callbacks callbacks, QSizeF initialSize) {
    if (window_) return;
    window_ = std::make_unique<TextSelectionPanelWindow>(compositingActive_);
    window_->onDragged = callbacks.moved;
    window_->setCard(new TextSelectionView(model, std::move(callbacks), kActionItemMinWidth, kActionItemSpacing));
    resize(initialSize);
}

TextSelectionView* TextSelectionPanel::view() const { return window_ ? window_->card() : nullptr; }

void TextSelectionPanel::moveTo(QPointF origin) {
    if (window_) window_->moveContentTo(QPoint(static_cast<int>(std::lround(origin.x())), static_cast<int>(std::lround(origin.y()))));
}

void TextSelectionPanel::show() {
    if (!window_) return;
    window_->refreshCompositing();
    window_->show();
    window_->raise();
}

void TextSelectionPanel::hide() {
    if (window_) window_->hide();
}

void TextSelectionPanel::resize(QSizeF size) {
    size_ = size;
    if (window_) window_->setContentSize(wholeSize(size));
}

}  // namespace corvanta
