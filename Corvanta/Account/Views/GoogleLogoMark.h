#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace corvanta {

// The four-colour mark of the Google sign-in button. The arcs' strokes reach a little beyond the
// mark's square, so the widget keeps that much room around it.
class GoogleLogoMark : public QWidget {
    Q_OBJECT

public:
    static const QColor blue;
    static const QColor red;
    static const QColor yellow;
    static const QColor green;

    explicit GoogleLogoMark(double size = 14, QWidget* parent = nullptr);

    double markSize() const { return size_; }
    // The mark's square, centred in the widget.
    QRectF markRect() const;
    QSize sizeHint() const override;

    static void paintMark(QPainter& painter, const QRectF& square);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
};

}  // namespace corvanta
