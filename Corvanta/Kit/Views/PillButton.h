#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QString>

#include <functional>

#include "Kit/Views/KitPainting.h"

class QPainter;

namespace corvanta {

// A text button on the glass field backdrop: an optional leading mark (a symbol or a painted
// mark), then the title, centred in a pill with the given padding and corner radius, optionally
// ringed in borderSoft. The widget keeps room for the backdrop's shadow around the pill; a
// stretching pill fills the width it gets. Disabled, it is drawn at `disabledOpacity`. A busy
// pill may lead its label with a small spinner.
class PillButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QString symbol;  // empty: no symbol
        // Paints a mark of `markSize` before the title instead of a symbol.
        std::function<void(QPainter&, const QRectF&)> mark;
        double markSize = 0;
        QFont font;
        TextColor color = &DashboardThemePalette::textPrimary;
        double spacing = 6;
        double paddingX = 12;
        double paddingY = 8;
        double cornerRadius = 10;
        bool outlined = false;
        bool stretches = false;
        bool background = true;  // false: the bare title
        double disabledOpacity = 0.6;
        // While busy, a spinner of this diameter leads the label (0: never).
        int spinnerDiameter = 0;
    };

    PillButton(QString title, Look look, QWidget* parent = nullptr);

    const Look& look() const { return look_; }
    void setTitle(const QString& title);
    // Shows or hides the leading spinner (when the look has one).
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    QWidget* spinner() const { return spinner_; }
    QRectF pillRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSizeF pillSize() const;
    double leadingWidth() const;
    // The spinner's share of the content row while busy (diameter and spacing).
    double spinnerWidth() const;
    void placeSpinner();

    Look look_;
    bool busy_ = false;
    QWidget* spinner_ = nullptr;
};

// The small pill labels of the account controls: 12 px semibold, padded `paddingX` by 6, in
// textPrimary (primary) or textSecondary (secondary).
PillButton* primaryPillLabel(const QString& title, double paddingX, QWidget* parent = nullptr);
PillButton* secondaryPillLabel(const QString& title, double paddingX, QWidget* parent = nullptr);

}  // namespace corvanta
