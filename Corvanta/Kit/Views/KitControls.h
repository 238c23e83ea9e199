#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QSlider>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// Small controls shared by the dashboard's pages, painted in the current palette's colours.
namespace corvanta {

// A row of mutually exclusive segments (a picker in segmented style). A click or the arrow keys
// select a segment and emit selectionChanged(); setCurrentIndex() changes it silently, so a settings
// publish can update the control in place.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(QStringList titles, QWidget* parent = nullptr);

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    int count() const { return static_cast<int>(titles_.size()); }
    QString title(int index) const { return titles_.value(index); }
    void setTitles(QStringList titles);
    // The user's pick (a click, an arrow key, an assistive tool): selects and emits
    // selectionChanged() when the segment changes.
    void select(int index);
    // The rectangle of a segment, in widget coordinates.
    QRectF segmentRect(int index) const;

    QSize sizeHint() const override;

signals:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList titles_;
    int current_ = 0;
};

// Lets a value control (a slider, spin box or combo box) take the mouse wheel only while it has the
// keyboard focus. Otherwise the wheel scrolls the page that holds it (the nearest scroll area; with
// none, it passes to the control's parent), so that scrolling past a control never changes a
// setting. The wheel no longer gives the control the focus either.
void takeWheelOnlyWhenFocused(QWidget& control);

// The number a value text shows ("60%" gives 60, "3 s" gives 3, "1.5x" gives 1.5) and how many
// digits it has after the point; none when it shows no number.
struct ShownNumber {
    double value = 0;
    int fractionDigits = 0;
};
std::optional<ShownNumber> shownNumber(const QString& text);

// A horizontal slider over a closed range of numbers that a drag moves smoothly (over many
// positions) and that reads as the label beside it does: its value text is what `valueText` makes
// of the value ("60%", "3 s"), and its current value, minimum and maximum to assistive tools are the
// numbers those texts show for the value and the two bounds (60, between 20 and 100), in which an
// assistive tool also sets it. An arrow key moves it by one of those units (the last digit the texts
// show), Page Up and Down by ten. It shows the focus ring, and takes the wheel only while it has the
// focus.
class ValueSlider : public QSlider {
    Q_OBJECT

public:
    ValueSlider(double minimum, double maximum, std::function<QString(double)> valueText, QWidget* parent = nullptr);

    // The value the slider stands for: the last one set, or the one its position gives once moved.
    double number() const { return number_; }
    // Shows `value` (the position is kept within the range), emitting nothing.
    void setNumber(double value);
    // Sets `value` as the user would, emitting numberEdited().
    void pick(double value);
    double minimumNumber() const { return minimum_; }
    double maximumNumber() const { return maximum_; }
    // The text the label shows for `value`, and for the current value.
    QString textOf(double value) const { return valueText_ ? valueText_(value) : QString(); }
    QString valueText() const { return textOf(number_); }

signals:
    void numberEdited(double value);

private:
    double minimum_;
    double maximum_;
    std::function<QString(double)> valueText_;
    double number_;
};

// An indeterminate progress spinner: a ring of twelve spokes whose brightest spoke turns once a
// second. It repaints only while visible; the clock (seconds) can be replaced for tests.
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(int diameter = 16, QWidget* parent = nullptr);

    void setClock(std::function<double()> clock);
    void setColor(const QColor& color);
    // The spoke drawn brightest at the clock's current time (0 … 11).
    int leadingSpoke() const;
    bool isAnimating() const { return timer_.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    std::function<double()> clock_;
    std::optional<QColor> color_;
    QTimer timer_;
};

// A flat button showing one painted symbol at a point size in a palette colour; no background.
// "xmark.circle.fill" is drawn as a filled circle with the cross cut out; other names as their
// glyph.
class SymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    SymbolButton(QString symbolName, int pixelSize, QFont::Weight weight, QWidget* parent = nullptr);

    // The symbol's colour; the current palette's textSecondary unless set.
    void setColor(const QColor& color);
    QString symbolName() const { return symbolName_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    int pixelSize_;
    QFont::Weight weight_;
    std::optional<QColor> color_;
};

// The close button of the persona sheets and tags (semibold) and of the dashboard's modals
// (regular): "xmark.circle.fill" at `size` in textSecondary. The caller connects clicked() and sets
// the tooltip.
SymbolButton* closeIcon(int size, QWidget* parent = nullptr);
SymbolButton* closeButtonIcon(int size, QWidget* parent = nullptr);

// A button labelled with a symbol (none for an empty name) and a title side by side (centred, `spacing` apart) in 14 px
// "Avenir Next" semibold and textPrimary, padded 12 horizontally and 8 vertically, on the glass
// field backdrop with corner radius 10. The widget keeps room for the backdrop's shadow around the
// pill; pillRect() is where the pill is drawn.
class IconPillButton : public QAbstractButton {
    Q_OBJECT

public:
    IconPillButton(QString symbolName, QString title, double spacing, QWidget* parent = nullptr);

    QString symbolName() const { return symbolName_; }
    QRectF pillRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QSizeF pillSize() const;

    QString symbolName_;
    double spacing_;
};

// The label of the profile page's avatar button and other small actions, as a clickable pill.
IconPillButton* iconPillLabel(const QString& symbolName, const QString& title, double spacing,
                              QWidget* parent = nullptr);

}  // namespace corvanta
