#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitPainting.h"

namespace corvanta {

// The on/off switch of the dashboard's cards and rows: a capsule track, filled with the tint while
// on, and a white knob at the trailing end while on, the leading end while off. Checkable; a click
// or the space bar toggles it and emits clicked(checked) and toggled(); setChecked() (a published
// setting shown in place) emits toggled() only, so bindings that write back listen to clicked().
// No label. The widget keeps room round the track for the focus ring.
class DashboardSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit DashboardSwitch(QWidget* parent = nullptr);

    // The track colour while on; the current palette's accent unless set.
    void setTint(TextColor tint);
    // Track size; the knob is the track's height less 2 px on each side. 38×22 by default.
    void setTrackSize(QSize size);
    QSize trackSize() const { return trackSize_; }
    // The room the widget keeps on each side of the track for the focus ring.
    static constexpr int kRingRoom = kFocusRingWidth;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QRectF trackRect() const;

    std::optional<TextColor> tint_;
    QSize trackSize_{38, 22};
};

}  // namespace corvanta
