#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "Notch/NotchSpring.h"

namespace corvanta {

// The borderless top-level window that hosts the island: shown without taking the focus, always
// on top and on every workspace, but able to take the keyboard when a text field in it is clicked.
// Its frame is driven in unrounded screen coordinates through frameWindow() (whole pixels reach
// the window system). Without a compositing manager the window is masked to the island's rounded
// shape, so its corners do not show black.
class NotchIslandPanel final : public QWidget {
public:
    using ShapeProvider = std::function<QPainterPath(const QSizeF&)>;

    explicit NotchIslandPanel(std::function<bool()> compositingActive = {});
    ~NotchIslandPanel() override;

    // The hosted view fills the panel.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // The island's shape at a size, for the mask.
    void setShapeProvider(ShapeProvider provider) { shape_ = std::move(provider); }

    // The animator's handle: lives as long as the panel.
    const std::shared_ptr<NotchFrameWindow>& frameWindow() const { return frameWindow_; }
    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    // Asks again whether a compositing manager runs (at show and after screen changes).
    void refreshCompositing();
    bool isMasked() const { return masked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMask();

    QWidget* content_ = nullptr;
    std::function<bool()> compositingActive_;
    ShapeProvider shape_;
    std::shared_ptr<NotchFrameWindow> frameWindow_;
    QRectF frame_;
    bool masked_ = false;
};

}  // namespace corvanta
