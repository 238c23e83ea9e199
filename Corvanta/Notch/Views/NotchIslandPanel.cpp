#include "Notch/Views/NotchIslandPanel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>

#include "Foundation/QtText.h"
#include "Kit/Views/FloatingPanel.h"
#include "Kit/Views/KitAccessibility.h"
#include "Localization/UIText.h"

namespace corvanta {

namespace {

class PanelFrame final : public NotchFrameWindow {
public:
    explicit PanelFrame(NotchIslandPanel& panel) : panel_(&panel) {}
    QRectF frame() const override { return panel_ ? panel_->frame() : QRectF(); }
    void setFrame(const QRectF& frame) override {
        if (panel_) panel_->setFrame(frame);
    }

private:
    QPointer<NotchIslandPanel> panel_;
};

}  // namespace

NotchIslandPanel::NotchIslandPanel(std::function<bool()> compositingActive)
    : compositingActive_(std::move(compositingActive)), frameWindow_(std::make_shared<PanelFrame>(*this)) {
    hud::configureFocusableFloatingPanel(*this);
    setWindowTitle(QStringLiteral("Corvanta Notch"));
    // A window to assistive tools, named as the island is everywhere else.
    nameWindow(*this, qt(uitext::notchIsland()));
    frame_ = QRectF(0, 0, 220, 60);
    setGeometry(hud::pixelRect(frame_));
    refreshCompositing();
    // A press on a focusable field anywhere in the panel activates it, so typing reaches the
    // field (the window system never focuses a window that bypasses the window manager).
    qApp->installEventFilter(this);
}

NotchIslandPanel::~NotchIslandPanel() {
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

void NotchIslandPanel::setContent(QWidget* content) {
    content_ = content;
    content_->setParent(this);
    content_->setGeometry(rect());
    content_->show();
}

void NotchIslandPanel::setFrame(const QRectF& frame) {
    frame_ = frame;
    setGeometry(hud::pixelRect(frame));
}

void NotchIslandPanel::refreshCompositing() {
    const bool compositing = !compositingActive_ || compositingActive_();
    masked_ = !compositing;
    updateMask();
}

void NotchIslandPanel::updateMask() {
    if (!masked_ || !shape_) {
        clearMask();
        return;
    }
    setMask(QRegion(shape_(QSizeF(size())).toFillPolygon().toPolygon()));
}

void NotchIslandPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_ != nullptr) content_->setGeometry(rect());
    if (masked_) updateMask();
}

bool NotchIslandPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this && (widget->focusPolicy() & Qt::ClickFocus) != 0 && !isActiveWindow())
            activateWindow();
    }
    return false;
}

}  // namespace corvanta
