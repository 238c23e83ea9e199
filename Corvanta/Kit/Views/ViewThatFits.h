#pragma once

#include <QWidget>

namespace corvanta {

// Shows the first of two candidates that fits its width: `wide` while the width it gets reaches the
// wide candidate's size hint, else `narrow`. Its size hint is the wide one's, its minimum the
// narrow one's, so a layout squeezing it makes it switch.
class ViewThatFits : public QWidget {
    Q_OBJECT

public:
    ViewThatFits(QWidget* wide, QWidget* narrow, QWidget* parent = nullptr);

    QWidget* wide() const { return wide_; }
    QWidget* narrow() const { return narrow_; }
    bool showsWide() const { return wide_->isVisibleTo(this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose();

    QWidget* wide_;
    QWidget* narrow_;
};

}  // namespace corvanta
