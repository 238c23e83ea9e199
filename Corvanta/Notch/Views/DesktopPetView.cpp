#include "Notch/Views/DesktopPetView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "Foundation/GuiKit.h"

namespace corvanta {

SpriteSheetPlayerView::SpriteSheetPlayerView(MainLoop& loop, SpriteSheetCache& cache, QWidget* parent)
    : QWidget(parent), cache_(cache), animator_(loop) {
    setAttribute(Qt::WA_TranslucentBackground);
    animator_.onFrameChanged = [this] { update(); };
}

void SpriteSheetPlayerView::setAction(RabbitAction action) {
    if (action == action_) return;
    action_ = action;
    if (isVisible()) loadFrames();
}

void SpriteSheetPlayerView::setFlipped(bool flipped) {
    if (flipped == flipped_) return;
    flipped_ = flipped;
    update();
}

void SpriteSheetPlayerView::setScale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    update();
}

void SpriteSheetPlayerView::loadFrames() {
    frames_ = cache_.frames(action_);
    const RabbitAction playing = action_;
    animator_.onCycleComplete = [this, playing] {
        if (onCycleComplete) onCycleComplete(playing);
    };
    // Same count and rate (sleep and lie down) keep the running index and timer.
    animator_.configure(static_cast<int>(frames_.size()), rabbitActionFramesPerSecond(action_));
    update();
}

void SpriteSheetPlayerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadFrames();
}

void SpriteSheetPlayerView::hideEvent(QHideEvent* event) {
    animator_.stop();
    QWidget::hideEvent(event);
}

void SpriteSheetPlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    // Mirror and scale about the centre: the frame stays where it is.
    painter.translate(area.center());
    painter.scale(flipped_ ? -scale_ : scale_, scale_);
    painter.translate(-area.center());
    const int index = animator_.frameIndex();
    if (index >= 0 && index < static_cast<int>(frames_.size())) {
        const QImage& frame = frames_[static_cast<std::size_t>(index)];
        QSizeF fitted = QSizeF(frame.size()).scaled(area.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(area.center());
        painter.drawImage(target, frame);
        return;
    }
    QFont font = painter.font();
    font.setPixelSize(std::max(8, static_cast<int>(std::min(area.width(), area.height()) * 0.7)));
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, static_cast<int>(0.9 * 255)));
    painter.drawText(area, Qt::AlignCenter, symbolGlyph("hare.fill"));
}

DesktopPetView::DesktopPetView(DesktopPetModel& model, MainLoop& loop, SpriteSheetCache& cache,
                               std::function<void(RabbitAction)> onAction, std::function<void(bool)> onHoverChange,
                               QWidget* parent)
    : SpriteSheetPlayerView(loop, cache, parent), onAction_(std::move(onAction)),
      onHoverChange_(std::move(onHoverChange)) {
    setMouseTracking(true);
    onCycleComplete = [&model](RabbitAction completed) { handleCycleComplete(model, completed); };
    subscriptions_.push_back(model.action.subscribe([this](RabbitAction action) { setAction(action); }));
    subscriptions_.push_back(model.isFlipped.subscribe([this](bool flipped) { setFlipped(flipped); }));
    subscriptions_.push_back(model.scale.subscribe([this](double scale) { setScale(scale); }));
}

DesktopPetView::~DesktopPetView() = default;

std::unique_ptr<QMenu> DesktopPetView::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    for (const RabbitAction action : kAllRabbitActions) {
        const std::string_view title = rabbitActionTitle(action);
        menu->addAction(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())), [this, action] {
            if (onAction_) onAction_(action);
        });
    }
    return menu;
}

void DesktopPetView::mouseReleaseEvent(QMouseEvent* event) {
    // The whole rectangle counts: no mask, transparent corners included.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onAction_)
        onAction_(RabbitAction::surprise);
    event->accept();
}

void DesktopPetView::enterEvent(QEnterEvent* event) {
    if (onHoverChange_) onHoverChange_(true);
    SpriteSheetPlayerView::enterEvent(event);
}

void DesktopPetView::leaveEvent(QEvent* event) {
    if (onHoverChange_) onHoverChange_(false);
    SpriteSheetPlayerView::leaveEvent(event);
}

void DesktopPetView::contextMenuEvent(QContextMenuEvent* event) {
    makeContextMenu()->exec(event->globalPos());
}

}  // namespace corvanta
