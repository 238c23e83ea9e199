#include "Kit/Views/ViewThatFits.h"

#include <QResizeEvent>

#include <algorithm>

namespace corvanta {

ViewThatFits::ViewThatFits(QWidget* wide, QWidget* narrow, QWidget* parent)
    : QWidget(parent), wide_(wide), narrow_(narrow) {
    wide_->setParent(this);
    narrow_->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    narrow_->hide();
}

QSize ViewThatFits::sizeHint() const {
    const QSize wide = wide_->sizeHint();
    return {wide.width(), showsWide() ? wide.height() : narrow_->sizeHint().height()};
}

QSize ViewThatFits::minimumSizeHint() const {
    const QSize narrow = narrow_->sizeHint();
    return {narrow.width(), showsWide() ? wide_->sizeHint().height() : narrow.height()};
}

void ViewThatFits::choose() {
    const bool wide = width() >= wide_->sizeHint().width();
    QWidget* shown = wide ? wide_ : narrow_;
    QWidget* hidden = wide ? narrow_ : wide_;
    const bool changed = !shown->isVisibleTo(this);
    hidden->hide();
    shown->setGeometry(0, 0, std::max(width(), shown->sizeHint().width()), shown->sizeHint().height());
    shown->show();
    if (changed) updateGeometry();  // the heights of the candidates may differ
}

void ViewThatFits::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    choose();
}

}  // namespace corvanta
